/*
 * Meets the capture library's system needs on POSIX through the dynamic loader and OpenSSL.
 * Libraries are opened with dlopen and bound by name with dlsym. The capture library's own folder
 * comes from dladdr on one of this file's functions, and the program path comes from
 * /proc/self/exe. Sha256 keeps one EVP digest context; once its ok flag is false, Add does nothing
 * and Finish returns empty.
 */
#include <dlfcn.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <climits>

#include "call_record.h"
#include "capture_platform.h"

namespace vn::capture::os {

const char kSeparator = '/';
const char* const kRealLibraryName = "libVN818upgrade.orig.so";

namespace {

std::string LastError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown reason";
}

}  // namespace

std::string OwnFolder() {
  Dl_info info{};
  // dladdr on this function's own address names the file that holds this code, which is the
  // capture library and not the program.
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  std::string path = info.dli_fname;
  std::size_t slash = path.rfind('/');
  // A bare file name gives "."; a file at the root such as "/libx.so" gives "/" rather than an
  // empty folder.
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ProgramPath() {
  char path[PATH_MAX];
  ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  if (size <= 0) return {};
  return std::string(path, static_cast<std::size_t>(size));
}

void* OpenLibrary(const std::string& path, std::string& why) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) why = LastError();
  return library;
}

EntryPoint FindEntry(void* library, const char* name, int, std::string& why) {
  // Clears any earlier error so that a failed lookup here reports its own text.
  dlerror();
  void* entry = dlsym(library, name);
  if (entry == nullptr) why = LastError();
  return reinterpret_cast<EntryPoint>(entry);
}

std::string FileVersion(const std::string&) {
  return {};
}

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  state_->ok =
      state_->context != nullptr && EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(state_->context);
}

void Sha256::Add(const unsigned char* data, std::size_t size) {
  if (state_->ok && size > 0) state_->ok = EVP_DigestUpdate(state_->context, data, size) == 1;
}

std::string Sha256::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!state_->ok || EVP_DigestFinal_ex(state_->context, digest, &size) != 1) return {};
  // Finishing twice gives empty the second time.
  state_->ok = false;
  return Hex(digest, size);
}

}  // namespace vn::capture::os
