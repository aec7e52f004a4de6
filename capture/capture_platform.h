// The operating system as the capture library needs it: loading the real library beside
// itself, naming the program and the library's file version, and hashing images.
// capture_win32.cpp holds the Windows calls, capture_posix.cpp the others.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vn::capture::os {

// The system's separator between a folder and a file name.
extern const char kSeparator;

// The file name of the real library, looked for beside the capture library.
extern const char* const kRealLibraryName;

// The folder of the capture library's own file, without a trailing separator; empty when it
// cannot be had.
std::string OwnFolder();

// The path of the program that loaded the library; empty when unknown.
std::string ProgramPath();

// Opens a library file, which stays loaded until the process ends; null with the system's
// reason on one line in `why`.
void* OpenLibrary(const std::string& path, std::string& why);

// An entry point as the system hands it out; cast it to its own type before calling it.
using EntryPoint = void (*)();

// The entry point exported by number on Windows, by name elsewhere; null with the reason.
EntryPoint FindEntry(void* library, const char* name, int ordinal, std::string& why);

// The file version resource of a file as "a.b.c.d"; empty when it has none (always empty
// where there are no version resources).
std::string FileVersion(const std::string& path);

// SHA-256, fed piece by piece, by the system's own cryptography.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Add(const unsigned char* data, std::size_t size);
  // The digest in lower-case hexadecimal; empty when the system could not compute it.
  std::string Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vn::capture::os
