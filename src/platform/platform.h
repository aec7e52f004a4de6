// The operating system as the tool uses it. platform_win32.cpp calls the Windows APIs;
// platform_posix.cpp is our own implementation of the same behaviour for Linux.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"

// Every call here that can fail returns a Status; what it finds comes back through its
// out-parameters. The Windows API look-alikes (the profile reading, the string table) keep the
// Windows signatures.
namespace vn::platform {

// Separator used when joining the current directory and a name ('\\' on Windows, '/' here).
extern const char kPathSeparator;

// True on the NT family of Windows (GetVersionExA platform id 2); the POSIX build says true.
bool IsNtPlatform();

// The current directory without a trailing separator; a failure when it cannot be had or does
// not fit in `size` bytes with its terminator.
Status GetCurrentDirectory(char* buffer, std::uint32_t size);

// Private-profile reading with the Windows rules (GetPrivateProfileStringA/IntA).
// Returns the number of characters copied, as the Windows function does.
std::uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue,
                               char* buffer, std::uint32_t size, const char* path);
std::uint32_t GetProfileInt(const char* section, const char* key, int defaultValue,
                            const char* path);

// Loads string `id` of the program's own string table into `buffer` (at most size - 1
// characters and a terminator); returns the number of characters, 0 when there is no row.
int LoadResourceString(std::uint32_t id, char* buffer, int size);

// A zero-filled block of `bytes` bytes, locked for use (movable global memory on Windows); a
// failure, with `block` null, when it cannot be had, and always for 0 bytes.
Status AllocImageBlock(std::uint32_t bytes, void*& block);
void FreeImageBlock(void* block);

// The length of an open file, which is left positioned at its start.
Status FileLength(std::FILE* file, std::int64_t& length);

std::uint32_t TickCount();
// Sleeps `ms` milliseconds. While the interrupt handler is installed, an interrupt that comes
// during the sleep ends it early; one that came before does not shorten it.
void SleepMs(std::uint32_t ms);

// ---- Interrupts -------------------------------------------------------------------------------
// A Ctrl+C must not cut a download short or leave the link open, so the handler only counts
// interrupts (SIGINT and SIGTERM here; Ctrl+C, Ctrl+Break and closing the console window on
// Windows) and the run decides when to stop.
//
// On Windows a closed window ends the process a few seconds after the handler is called,
// whatever the handler does, so a close counts as two interrupts (stop at once), and its
// handler holds the process until RemoveInterruptHandler() is called or kCloseGraceMs pass,
// which leaves the run the time to end a download and close the link.
constexpr std::uint32_t kCloseGraceMs = 5000;

// Installs the handler; calling it again changes nothing.
void InstallInterruptHandler();
// Gives the interrupts back what they did before; releases a held close.
void RemoveInterruptHandler();
// The interrupts counted since the process started; safe to read at any time, from any thread.
unsigned InterruptCount();

// Clears the console: "CLS" on Windows; the ANSI sequence on a terminal here, nothing when
// standard output is not a terminal.
void ClearConsole();

// Writes to standard output; flushes when the text ends in "\r" (progress lines).
void WriteStdout(const char* data, std::size_t size);

// A shared library the program opened; closed when the handle goes, unless it is released to
// stay loaded until the process ends.
struct LibraryCloser {
  void operator()(void* library) const;
};
using Library = std::unique_ptr<void, LibraryCloser>;

// Opens the shared library `file`: a bare file name by the system's search, or a full path,
// which is loaded from there and nowhere else (on Windows its own imports are then looked for
// in its folder first; the process's DLL search is left as it is). The failure's reason is the
// system's, on one line; `library` is then empty.
Status OpenLibrary(const std::string& file, Library& library);

// An entry point as the system hands it out; cast it to its own type before calling it.
using EntryPoint = void (*)();

// The entry point of `library` exported under the number `ordinal` on Windows, under `name`
// elsewhere. The failure's reason is the system's, on one line; `entry` is then null.
Status FindEntry(const Library& library, const char* name, int ordinal, EntryPoint& entry);

// The folder of the program's own file, without a trailing separator; empty when unknown.
std::string ProgramFolder();

// The full name of the program's own file; empty when unknown.
std::string ProgramPath();

// The folder of the file that holds this code, without a trailing separator: the program's, or
// a library's when the platform layer is linked into one (the capture library). Empty when
// unknown.
std::string OwnFolder();

// The file version resource of the file at `path` as "a.b.c.d"; empty when it has none, and
// always where files carry no version resource (POSIX).
std::string FileVersion(const std::string& path);

// ---- Run record: hashing, time, computer name, append-only files ----------------------------

using Sha256Digest = std::array<unsigned char, 32>;

// SHA-256 by the system's own library (libcrypto here, BCrypt on Windows), fed piece by piece.
// After a failure every later call fails too; the reason names the library's complaint.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  Status Update(const void* data, std::size_t size);
  // The digest of everything fed so far; the hash cannot be fed after it.
  Status Finish(Sha256Digest& digest);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Bytes in lower-case hexadecimal, as digests and serials are written.
std::string HexText(const unsigned char* bytes, std::size_t size);

// The digest of a buffer, and of a whole file (a failure when it cannot be read).
Status Sha256Buffer(const void* data, std::size_t size, Sha256Digest& digest);
Status Sha256File(const std::string& path, Sha256Digest& digest);

// A moment in UTC, to the millisecond.
struct UtcTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
UtcTime UtcNow();

// The computer's name as its owner knows it; "" when it cannot be had.
std::string ComputerName();

// Fills `buffer` from the system's random source.
Status RandomBytes(void* buffer, std::size_t size);

// A file that lines are only ever appended to, by this process and others at once: every line
// goes to the end in one write under an exclusive lock, so no two writers interleave inside a
// line. Closed when the object goes.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens `path` for appending, creating it when missing.
  Status Open(const std::string& path);
  bool IsOpen() const;

  // Appends `line`, which ends in "\n". When the file does not end in a newline (a line torn by
  // a crash or a full disk), a newline goes first, so the torn part stays a line of its own and
  // this one stays whole.
  Status AppendLine(std::string_view line);

  // Waits until everything written is on the disk (fsync, FlushFileBuffers).
  Status Sync();

 private:
  void Close();
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace vn::platform

// ---- The PC around a run: one run at a time, its power, staying awake, file identity ---------

namespace vn::platform {

// A lock for the whole machine, held by this process from Take until the object goes or the
// process ends in any way (the system frees it then). On Windows a named mutex, in the
// "Global\" namespace and in "Local\" when that is refused; a mutex whose owner died counts as
// taken. Here an exclusive flock on "<name>.lock" in /run/lock when that folder is writable, else
// in /tmp.
class MachineLock {
 public:
  MachineLock() = default;
  ~MachineLock();
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  // Takes the lock `name` without waiting: `taken` says whether this process holds it now or
  // another one does; a failure says that the lock itself cannot be had. `name` is a plain
  // name; characters other than letters, digits, '.', '-' and '_' become '_'. Taking it again
  // while held does nothing.
  Status Take(const std::string& name, bool& taken);

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The name a lock takes in the system: the mutex's name (its Global\ form) on Windows, the
// lock file's path here.
std::string MachineLockLocation(const std::string& name);

enum class PowerSource { kUnknown, kMains, kBattery };

struct PowerState {
  PowerSource source = PowerSource::kUnknown;
  int chargePercent = -1;  // 0-100; -1 when unknown
};

// The PC's power source and battery charge (GetSystemPowerStatus); always unknown here.
PowerState ReadPowerState();

// Tells the system that it is required (no sleep, no hibernation) until told otherwise, for
// the thread that asks; false gives that back. Does nothing here.
void KeepSystemAwake(bool required);

// What tells two names of one file apart from two files: the device (volume serial on Windows)
// and the file's number on it.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at `path`; a failure when it cannot be had (no such file).
Status IdentifyFile(const std::string& path, FileIdentity& identity);

}  // namespace vn::platform
