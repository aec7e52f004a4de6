// The capture library's Windows calls, all of them.
#include <windows.h>
// After windows.h, which these need.
#include <bcrypt.h>
#include <winver.h>

#include <vector>

#include "call_record.h"
#include "capture_platform.h"

namespace vn::capture::os {

const char kSeparator = '\\';
const char* const kRealLibraryName = "VN818upgrade.orig.dll";

namespace {

// The system's text for an error code, on one line.
std::string SystemText(DWORD code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address into
  // `text`, hence the cast of that variable's address; LocalFree releases it.
  char* text = nullptr;
  DWORD size = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string line = size > 0 && text != nullptr ? std::string(text, size) : std::string();
  LocalFree(text);
  // Line ends become spaces and trailing spaces go, so the reason stays on one line; with no
  // system text, code 5 gives just "error 5".
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return "error " + std::to_string(code) + (line.empty() ? "" : ": " + line);
}

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH + 1];
  DWORD size = GetModuleFileNameA(module, path, sizeof path);
  // GetModuleFileNameA fills the whole buffer when the path is too long, so a size that reaches
  // the buffer's size means a cut path and gives empty.
  if (size == 0 || size >= sizeof path) return {};
  return std::string(path, size);
}

}  // namespace

std::string OwnFolder() {
  HMODULE self = nullptr;
  // FROM_ADDRESS finds the module that contains OwnFolder, which is the capture library rather
  // than the program; UNCHANGED_REFCOUNT leaves a handle that needs no FreeLibrary.
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&OwnFolder), &self)) {
    return {};
  }
  std::string path = ModulePath(self);
  // Either separator is accepted; a path with neither gives empty.
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ProgramPath() {
  // A null module names the program's own executable.
  return ModulePath(nullptr);
}

void* OpenLibrary(const std::string& path, std::string& why) {
  // The maker's library finds the libraries it needs itself beside its own file first.
  HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) why = SystemText(GetLastError());
  return reinterpret_cast<void*>(library);
}

EntryPoint FindEntry(void* library, const char* name, int ordinal, std::string& why) {
  // The maker's library is bound by its export numbers; its names may be absent.
  (void)name;
  FARPROC entry =
      GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(static_cast<WORD>(ordinal)));
  if (entry == nullptr) why = SystemText(GetLastError());
  return reinterpret_cast<EntryPoint>(entry);
}

std::string FileVersion(const std::string& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<char> info(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // The query "\" returns the fixed file information block; a block shorter than that structure is
  // refused rather than read.
  if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data()) ||
      !VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
      fixed == nullptr || fixedSize < sizeof *fixed) {
    return {};
  }
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionLS));
}

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // BCrypt calls return an NTSTATUS that is negative on failure; && skips creating the hash when
  // the provider fails, leaving ok false.
  state_->ok =
      BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
      BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0) >= 0;
}

Sha256::~Sha256() {
  // Either handle can still be null after a failed constructor, so each is checked; the hash is
  // destroyed before its provider is closed.
  if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
  if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::Add(const unsigned char* data, std::size_t size) {
  // BCryptHashData takes at most 4 GiB at once; a download never comes near that.
  if (state_->ok && size > 0) {
    state_->ok =
        BCryptHashData(state_->hash, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0) >= 0;
  }
}

std::string Sha256::Finish() {
  unsigned char digest[32];
  if (!state_->ok || BCryptFinishHash(state_->hash, digest, sizeof digest, 0) < 0) return {};
  state_->ok = false;
  return Hex(digest, sizeof digest);
}

}  // namespace vn::capture::os
