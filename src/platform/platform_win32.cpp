// The platform layer for Windows: the tool's needs met by the Windows APIs themselves.
#include <windows.h>
// After windows.h, which it needs: the file version resource.
#include <winver.h>
// <windows.h> maps these names to its own A/W functions; ours are the tool's and keep theirs.
#undef GetCurrentDirectory
#undef GetProfileString
#undef GetProfileInt

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vn::platform {

const char kPathSeparator = '\\';

bool IsNtPlatform() {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;  // the basic structure, 148 bytes
  // The query is marked deprecated; the tool needs nothing more than the platform family.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  BOOL ok = GetVersionExA(&info);
#pragma GCC diagnostic pop
  return ok != 0 && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool GetCurrentDirectory(char* buffer, std::uint32_t size) {
  if (size == 0) return false;
  // On success the result is the length without the terminator; when the buffer is too small
  // it is the size needed, terminator included.
  DWORD length = ::GetCurrentDirectoryA(size, buffer);
  return length != 0 && length < size;
}

std::uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue,
                               char* buffer, std::uint32_t size, const char* path) {
  return ::GetPrivateProfileStringA(section, key, defaultValue, buffer, size, path);
}

std::uint32_t GetProfileInt(const char* section, const char* key, int defaultValue,
                            const char* path) {
  return ::GetPrivateProfileIntA(section, key, defaultValue, path);
}

int LoadResourceString(std::uint32_t id, char* buffer, int size) {
  if (size <= 0) return 0;
  buffer[0] = '\0';
  return LoadStringA(GetModuleHandleA(nullptr), id, buffer, size);
}

// ---- Image blocks ---------------------------------------------------------------------------

void* AllocImageBlock(std::uint32_t bytes) {
  if (bytes == 0) return nullptr;  // a block of 0 bytes cannot be locked
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (handle == nullptr) return nullptr;
  void* block = GlobalLock(handle);
  if (block == nullptr) GlobalFree(handle);
  return block;
}

void FreeImageBlock(void* block) {
  if (block == nullptr) return;
  // The handle is not kept anywhere: it is found again from the locked pointer.
  GlobalUnlock(GlobalHandle(block));
  GlobalFree(GlobalHandle(block));
}

std::int64_t FileLength(std::FILE* file) {
  // The 64-bit calls, so that an image past 2 GiB shows its true length instead of failing.
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  __int64 length = _ftelli64(file);
  if (length < 0) return -1;
  if (_fseeki64(file, 0, SEEK_SET) != 0) return -1;
  return static_cast<std::int64_t>(length);
}

// ---- Time -----------------------------------------------------------------------------------

std::uint32_t TickCount() {
  return GetTickCount();
}

// ---- Interrupts -------------------------------------------------------------------------------
// The console control handler runs on a thread of its own that the system starts for each event.

namespace {

std::atomic<unsigned> gInterrupts{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "counted on the handler's thread");
std::atomic<bool> gInstalled{false};
// Set on every interrupt, so that a sleep waiting on it wakes. Made once; never closed.
HANDLE gWake = nullptr;
// Set when the run is over, to let a held close go on.
HANDLE gRunOver = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      gInterrupts.fetch_add(1);
      SetEvent(gWake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: stop at once, and hold it until the run is over.
      if (gInterrupts.fetch_add(1) == 0) gInterrupts.fetch_add(1);
      SetEvent(gWake);
      WaitForSingleObject(gRunOver, kCloseGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void InstallInterruptHandler() {
  if (gInstalled.load()) return;
  if (gWake == nullptr) gWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (gRunOver == nullptr) gRunOver = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (gWake == nullptr || gRunOver == nullptr) return;  // Ctrl+C then ends the process, as ever
  ResetEvent(gRunOver);
  if (SetConsoleCtrlHandler(OnConsoleControl, TRUE)) gInstalled.store(true);
}

void RemoveInterruptHandler() {
  if (!gInstalled.load()) return;
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  gInstalled.store(false);
  SetEvent(gRunOver);
}

unsigned InterruptCount() {
  return gInterrupts.load();
}

void SleepMs(std::uint32_t ms) {
  if (!gInstalled.load()) {
    Sleep(ms);
    return;
  }
  // A wake left set by an earlier interrupt only makes the wait look once more.
  unsigned before = InterruptCount();
  DWORD start = GetTickCount();
  for (;;) {
    DWORD spent = GetTickCount() - start;
    if (spent >= ms) return;
    DWORD result = WaitForSingleObject(gWake, ms - spent);
    if (result == WAIT_TIMEOUT) return;
    if (result != WAIT_OBJECT_0) {
      Sleep(ms - spent);  // no wait to wake from: the sleep is still a sleep
      return;
    }
    if (InterruptCount() != before) return;
  }
}

// ---- Console --------------------------------------------------------------------------------

void ClearConsole() {
  // Nothing to do when "CLS" cannot run: the banner simply follows what was on the console.
  int ignored = std::system("CLS");
  (void)ignored;
}

void WriteStdout(const char* data, std::size_t size) {
  std::fwrite(data, 1, size, stdout);
  if (size > 0 && data[size - 1] == '\r') std::fflush(stdout);
}

// ---- Shared libraries -----------------------------------------------------------------------

namespace {
// The system's own words for an error code, on one line.
std::string ErrorText(DWORD code) {
  char text[512];
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '\t')) {
    --length;
  }
  if (length == 0) return "system error " + std::to_string(code);
  // Some of the system's texts run over two lines; the reason must stay on one.
  std::string line;
  for (DWORD i = 0; i < length; ++i) {
    bool lineBreak = text[i] == '\r' || text[i] == '\n';
    if (!lineBreak) {
      line += text[i];
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  return line;
}
}  // namespace

void LibraryCloser::operator()(void* library) const {
  FreeLibrary(static_cast<HMODULE>(library));
}

Library OpenLibrary(const std::string& file, std::string& why) {
  // With a path the altered search looks for the library's own imports in its folder first;
  // the flag is only defined for a full path.
  const bool path = file.find_first_of("\\/") != std::string::npos;
  HMODULE library = path ? LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                         : LoadLibraryA(file.c_str());
  if (library == nullptr) why = ErrorText(GetLastError());
  return Library(library);
}

EntryPoint FindEntry(const Library& library, const char*, int ordinal, std::string& why) {
  // The maker's library is bound by its export numbers, not by name.
  FARPROC proc = GetProcAddress(static_cast<HMODULE>(library.get()), MAKEINTRESOURCEA(ordinal));
  if (proc == nullptr) {
    why = ErrorText(GetLastError());
    return nullptr;
  }
  // Through the generic function pointer type, which the compiler accepts for any target.
  return reinterpret_cast<EntryPoint>(proc);
}

std::string ProgramFolder() {
  // The buffer grows until the whole name fits: a shorter result is the complete name.
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return {};
  path.resize(separator);
  return path;
}

namespace {
std::string ModulePath(HMODULE module) {
  char path[MAX_PATH + 1];
  DWORD size = GetModuleFileNameA(module, path, sizeof path);
  if (size == 0 || size >= sizeof path) return {};
  return std::string(path, size);
}
}  // namespace

std::string ProgramPath() {
  return ModulePath(nullptr);
}

std::string OwnFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&OwnFolder), &self)) {
    return {};
  }
  const std::string path = ModulePath(self);
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileVersion(const std::string& path) {
  // version.dll is loaded when it is first needed, not imported: only the capture library asks.
  using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
  static const HMODULE library = LoadLibraryA("version.dll");
  if (library == nullptr) return {};
  auto bind = [](const char* name) {
    return reinterpret_cast<void (*)()>(GetProcAddress(library, name));
  };
  const auto size = reinterpret_cast<SizeFn>(bind("GetFileVersionInfoSizeA"));
  const auto info = reinterpret_cast<InfoFn>(bind("GetFileVersionInfoA"));
  const auto query = reinterpret_cast<QueryFn>(bind("VerQueryValueA"));
  if (size == nullptr || info == nullptr || query == nullptr) return {};
  DWORD ignored = 0;
  const DWORD bytes = size(path.c_str(), &ignored);
  if (bytes == 0) return {};
  std::vector<char> data(bytes);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (!info(path.c_str(), 0, bytes, data.data()) ||
      !query(data.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
      fixedSize < sizeof *fixed) {
    return {};
  }
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionLS));
}

}  // namespace vn::platform

// ---- Run record: hashing, time, computer name, append-only files ----------------------------

#include <bcrypt.h>

#include <vector>

namespace vn::platform {

namespace {
std::string BcryptError(const char* what, NTSTATUS status) {
  char text[64];
  std::snprintf(text, sizeof text, " failed (status 0x%08lX)", static_cast<unsigned long>(status));
  return what + std::string(text);
}

// bcrypt.dll is loaded when it is first needed, not imported: a run without the record never
// hashes, and the tool starts on a system without the library as it always did.
struct Bcrypt {
  decltype(&::BCryptOpenAlgorithmProvider) OpenAlgorithmProvider = nullptr;
  decltype(&::BCryptCloseAlgorithmProvider) CloseAlgorithmProvider = nullptr;
  decltype(&::BCryptGetProperty) GetProperty = nullptr;
  decltype(&::BCryptCreateHash) CreateHash = nullptr;
  decltype(&::BCryptHashData) HashData = nullptr;
  decltype(&::BCryptFinishHash) FinishHash = nullptr;
  decltype(&::BCryptDestroyHash) DestroyHash = nullptr;
  decltype(&::BCryptGenRandom) GenRandom = nullptr;
  std::string failure;  // why the library is not usable; empty when it is
};

const Bcrypt& LoadBcrypt() {
  static const Bcrypt bcrypt = [] {
    Bcrypt b;
    HMODULE library = LoadLibraryA("bcrypt.dll");
    if (library == nullptr) {
      b.failure = "bcrypt.dll cannot be loaded: " + ErrorText(GetLastError());
      return b;
    }
    auto bind = [&](auto& slot, const char* name) {
      FARPROC proc = GetProcAddress(library, name);
      if (proc == nullptr && b.failure.empty()) {
        b.failure = std::string("bcrypt.dll has no ") + name;
      }
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
          reinterpret_cast<void (*)()>(proc));
    };
    bind(b.OpenAlgorithmProvider, "BCryptOpenAlgorithmProvider");
    bind(b.CloseAlgorithmProvider, "BCryptCloseAlgorithmProvider");
    bind(b.GetProperty, "BCryptGetProperty");
    bind(b.CreateHash, "BCryptCreateHash");
    bind(b.HashData, "BCryptHashData");
    bind(b.FinishHash, "BCryptFinishHash");
    bind(b.DestroyHash, "BCryptDestroyHash");
    bind(b.GenRandom, "BCryptGenRandom");
    // The library stays loaded until the process ends.
    return b;
  }();
  return bcrypt;
}
}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<UCHAR> object;  // the hash's working memory, which the caller provides
  std::string failure;        // empty while the hash is usable
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  State& s = *state_;
  const Bcrypt& bcrypt = LoadBcrypt();
  if (!bcrypt.failure.empty()) {
    s.failure = bcrypt.failure;
    return;
  }
  NTSTATUS status = bcrypt.OpenAlgorithmProvider(&s.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (!BCRYPT_SUCCESS(status)) {
    s.algorithm = nullptr;
    s.failure = BcryptError("BCryptOpenAlgorithmProvider", status);
    return;
  }
  DWORD objectSize = 0;
  ULONG got = 0;
  status = bcrypt.GetProperty(s.algorithm, BCRYPT_OBJECT_LENGTH,
                              reinterpret_cast<PUCHAR>(&objectSize), sizeof objectSize, &got, 0);
  if (!BCRYPT_SUCCESS(status)) {
    s.failure = BcryptError("BCryptGetProperty", status);
    return;
  }
  s.object.resize(objectSize);
  status = bcrypt.CreateHash(s.algorithm, &s.hash, s.object.data(), objectSize, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) {
    s.hash = nullptr;
    s.failure = BcryptError("BCryptCreateHash", status);
  }
}

Sha256::~Sha256() {
  const Bcrypt& bcrypt = LoadBcrypt();
  if (state_->hash != nullptr) bcrypt.DestroyHash(state_->hash);
  if (state_->algorithm != nullptr) bcrypt.CloseAlgorithmProvider(state_->algorithm, 0);
}

bool Sha256::Update(const void* data, std::size_t size, std::string& reason) {
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  // The call takes at most a ULONG of bytes at a time.
  while (state_->failure.empty() && size > 0) {
    ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    NTSTATUS status = LoadBcrypt().HashData(state_->hash, bytes, piece, 0);
    if (!BCRYPT_SUCCESS(status)) state_->failure = BcryptError("BCryptHashData", status);
    bytes += piece;
    size -= piece;
  }
  reason = state_->failure;
  return state_->failure.empty();
}

bool Sha256::Finish(Sha256Digest& digest, std::string& reason) {
  if (state_->failure.empty()) {
    NTSTATUS status = LoadBcrypt().FinishHash(state_->hash, digest.data(), digest.size(), 0);
    if (!BCRYPT_SUCCESS(status)) state_->failure = BcryptError("BCryptFinishHash", status);
  }
  reason = state_->failure;
  bool ok = state_->failure.empty();
  // The hash is spent: a second Finish or a later Update must not reuse it.
  if (ok) state_->failure = "the hash is already finished";
  return ok;
}

UtcTime UtcNow() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  UtcTime time;
  time.year = now.wYear;
  time.month = now.wMonth;
  time.day = now.wDay;
  time.hour = now.wHour;
  time.minute = now.wMinute;
  time.second = now.wSecond;
  time.millisecond = now.wMilliseconds;
  return time;
}

std::string ComputerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) return "";
  return std::string(name, size);
}

bool RandomBytes(void* buffer, std::size_t size) {
  const Bcrypt& bcrypt = LoadBcrypt();
  if (!bcrypt.failure.empty()) return false;
  auto* bytes = static_cast<PUCHAR>(buffer);
  while (size > 0) {
    ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    if (!BCRYPT_SUCCESS(bcrypt.GenRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    bytes += piece;
    size -= piece;
  }
  return true;
}

namespace {
// Writers lock one byte far past the end of any real file: a lock on Windows also bars the
// locked bytes to other writers, and the lines themselves must stay free to be read.
OVERLAPPED LockPlace() {
  OVERLAPPED place{};
  place.Offset = 0xFFFFFFFEu;
  place.OffsetHigh = 0x7FFFFFFFu;
  return place;
}

// Another writer holds the lock only for one line; a lock still held after this long belongs to
// a process that hangs, and waiting on would hang this run too.
constexpr DWORD kLockDeadlineMs = 10000;

bool LockExclusive(HANDLE file, std::string& reason) {
  DWORD start = GetTickCount();
  for (;;) {
    OVERLAPPED place = LockPlace();
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
      return true;
    }
    DWORD why = GetLastError();
    if (why != ERROR_LOCK_VIOLATION && why != ERROR_IO_PENDING) {
      reason = "cannot lock the file: " + ErrorText(why);
      return false;
    }
    if (GetTickCount() - start > kLockDeadlineMs) {
      reason = "another program has kept the file locked for 10 s";
      return false;
    }
    Sleep(1);
  }
}

void Unlock(HANDLE file) {
  OVERLAPPED place = LockPlace();
  UnlockFileEx(file, 0, 1, 0, &place);
}

// True when the file is empty or its last byte is a newline.
bool EndsInNewline(HANDLE file, bool& ends, std::string& reason) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    reason = ErrorText(GetLastError());
    return false;
  }
  ends = true;
  if (size.QuadPart == 0) return true;
  OVERLAPPED place{};
  ULONGLONG last = static_cast<ULONGLONG>(size.QuadPart - 1);
  place.Offset = static_cast<DWORD>(last & 0xFFFFFFFFu);
  place.OffsetHigh = static_cast<DWORD>(last >> 32);
  char byte = 0;
  DWORD got = 0;
  if (!ReadFile(file, &byte, 1, &got, &place) || got != 1) {
    reason = ErrorText(GetLastError());
    return false;
  }
  ends = byte == '\n';
  return true;
}
}  // namespace

AppendFile::~AppendFile() {
  Close();
}

AppendFile::AppendFile(AppendFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = nullptr;
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

void AppendFile::Close() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

bool AppendFile::Open(const std::string& path, std::string& reason) {
  Close();
  // Append access only, so every write goes to the end whatever the file pointer says; read
  // access tells whether a torn line needs ending first. Other programs may read and append.
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason = ErrorText(GetLastError());
    return false;
  }
  handle_ = file;
  return true;
}

bool AppendFile::IsOpen() const {
  return handle_ != nullptr;
}

bool AppendFile::AppendLine(std::string_view line, std::string& reason) {
  if (handle_ == nullptr) {
    reason = "the file is not open";
    return false;
  }
  HANDLE file = static_cast<HANDLE>(handle_);
  if (!LockExclusive(file, reason)) return false;
  bool ends = true;
  bool ok = EndsInNewline(file, ends, reason);
  if (ok) {
    std::string whole = ends ? std::string(line) : "\n" + std::string(line);
    const char* next = whole.data();
    std::size_t left = whole.size();
    while (left > 0) {
      DWORD written = 0;
      if (!WriteFile(file, next, static_cast<DWORD>(left), &written, nullptr)) {
        reason = ErrorText(GetLastError());
        ok = false;
        break;
      }
      if (written == 0) {
        reason = "the disk took none of the line";
        ok = false;
        break;
      }
      next += written;
      left -= written;
    }
  }
  Unlock(file);
  return ok;
}

bool AppendFile::Sync(std::string& reason) {
  if (handle_ == nullptr) {
    reason = "the file is not open";
    return false;
  }
  if (!FlushFileBuffers(static_cast<HANDLE>(handle_))) {
    reason = ErrorText(GetLastError());
    return false;
  }
  return true;
}

}  // namespace vn::platform
