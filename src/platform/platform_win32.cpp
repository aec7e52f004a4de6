// The platform layer for Windows: the tool's needs met by the Windows APIs themselves.
#include <windows.h>
// After windows.h, which it needs: the file version resource.
#include <winver.h>
// <windows.h> maps these names to its own A/W functions; ours are the tool's and keep theirs.
#undef GetCurrentDirectory
#undef GetProfileString
#undef GetProfileInt

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console_control.h"
#include "platform/plain_name.h"
#include "platform/platform.h"

namespace vn::platform {

const char kPathSeparator = '\\';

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

Status GetCurrentDirectory(char* buffer, std::uint32_t size) {
  if (size == 0) return Status::Failure("no room for the current directory");
  // On success the result is the length without the terminator; when the buffer is too small
  // it is the size needed, terminator included.
  DWORD length = ::GetCurrentDirectoryA(size, buffer);
  if (length == 0) return Status::Failure(ErrorText(GetLastError()));
  if (length >= size) return Status::Failure("the current directory does not fit");
  return Status::Ok();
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

Status AllocImageBlock(std::uint32_t bytes, void*& block) {
  block = nullptr;
  if (bytes == 0) return Status::Failure("a block of 0 bytes cannot be had");
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (handle == nullptr) return Status::Failure(ErrorText(GetLastError()));
  block = GlobalLock(handle);
  if (block != nullptr) return Status::Ok();
  const DWORD error = GetLastError();
  GlobalFree(handle);
  return Status::Failure(ErrorText(error));
}

void FreeImageBlock(void* block) {
  if (block == nullptr) return;
  // The handle is not kept anywhere: it is found again from the locked pointer.
  GlobalUnlock(GlobalHandle(block));
  GlobalFree(GlobalHandle(block));
}

Status FileLength(std::FILE* file, std::int64_t& length) {
  // The 64-bit calls, so that an image past 2 GiB shows its true length instead of failing.
  if (_fseeki64(file, 0, SEEK_END) != 0) return Status::Failure(std::strerror(errno));
  const __int64 end = _ftelli64(file);
  if (end < 0) return Status::Failure(std::strerror(errno));
  if (_fseeki64(file, 0, SEEK_SET) != 0) return Status::Failure(std::strerror(errno));
  length = static_cast<std::int64_t>(end);
  return Status::Ok();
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
  return HandleConsoleControl(event) ? TRUE : FALSE;
}

}  // namespace

bool HandleConsoleControl(std::uint32_t event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      gInterrupts.fetch_add(1);
      SetEvent(gWake);
      return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: stop at once, and hold it until the run is over.
      if (gInterrupts.fetch_add(1) == 0) gInterrupts.fetch_add(1);
      SetEvent(gWake);
      WaitForSingleObject(gRunOver, kCloseGraceMs);
      return true;
    default:
      return false;
  }
}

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

void LibraryCloser::operator()(void* library) const {
  FreeLibrary(static_cast<HMODULE>(library));
}

Status OpenLibrary(const std::string& file, Library& library) {
  // With a path the altered search looks for the library's own imports in its folder first;
  // the flag is only defined for a full path.
  const bool path = file.find_first_of("\\/") != std::string::npos;
  HMODULE opened = path ? LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                        : LoadLibraryA(file.c_str());
  if (opened == nullptr) {
    const DWORD error = GetLastError();
    library.reset();
    return Status::Failure(ErrorText(error));
  }
  library.reset(opened);
  return Status::Ok();
}

Status FindEntry(const Library& library, const char*, int ordinal, EntryPoint& entry) {
  // The maker's library is bound by its export numbers, not by name.
  FARPROC proc = GetProcAddress(static_cast<HMODULE>(library.get()), MAKEINTRESOURCEA(ordinal));
  // Through the generic function pointer type, which the compiler accepts for any target.
  entry = reinterpret_cast<EntryPoint>(proc);
  if (proc == nullptr) return Status::Failure(ErrorText(GetLastError()));
  return Status::Ok();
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

Status Sha256::Update(const void* data, std::size_t size) {
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  // The call takes at most a ULONG of bytes at a time.
  while (state_->failure.empty() && size > 0) {
    ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    NTSTATUS status = LoadBcrypt().HashData(state_->hash, bytes, piece, 0);
    if (!BCRYPT_SUCCESS(status)) state_->failure = BcryptError("BCryptHashData", status);
    bytes += piece;
    size -= piece;
  }
  return state_->failure.empty() ? Status::Ok() : Status::Failure(state_->failure);
}

Status Sha256::Finish(Sha256Digest& digest) {
  if (state_->failure.empty()) {
    NTSTATUS status = LoadBcrypt().FinishHash(state_->hash, digest.data(), digest.size(), 0);
    if (!BCRYPT_SUCCESS(status)) state_->failure = BcryptError("BCryptFinishHash", status);
  }
  if (!state_->failure.empty()) return Status::Failure(state_->failure);
  // The hash is spent: a second Finish or a later Update must not reuse it.
  state_->failure = "the hash is already finished";
  return Status::Ok();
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

Status RandomBytes(void* buffer, std::size_t size) {
  const Bcrypt& bcrypt = LoadBcrypt();
  if (!bcrypt.failure.empty()) return Status::Failure(bcrypt.failure);
  auto* bytes = static_cast<PUCHAR>(buffer);
  while (size > 0) {
    ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    NTSTATUS status = bcrypt.GenRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) return Status::Failure(BcryptError("BCryptGenRandom", status));
    bytes += piece;
    size -= piece;
  }
  return Status::Ok();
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

Status LockExclusive(HANDLE file) {
  DWORD start = GetTickCount();
  for (;;) {
    OVERLAPPED place = LockPlace();
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
      return Status::Ok();
    }
    DWORD why = GetLastError();
    if (why != ERROR_LOCK_VIOLATION && why != ERROR_IO_PENDING) {
      return Status::Failure("cannot lock the file: " + ErrorText(why));
    }
    if (GetTickCount() - start > kLockDeadlineMs) {
      return Status::Failure("another program has kept the file locked for 10 s");
    }
    Sleep(1);
  }
}

void Unlock(HANDLE file) {
  OVERLAPPED place = LockPlace();
  UnlockFileEx(file, 0, 1, 0, &place);
}

// `ends`: whether the file is empty or its last byte is a newline.
Status EndsInNewline(HANDLE file, bool& ends) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return Status::Failure(ErrorText(GetLastError()));
  ends = true;
  if (size.QuadPart == 0) return Status::Ok();
  OVERLAPPED place{};
  ULONGLONG last = static_cast<ULONGLONG>(size.QuadPart - 1);
  place.Offset = static_cast<DWORD>(last & 0xFFFFFFFFu);
  place.OffsetHigh = static_cast<DWORD>(last >> 32);
  char byte = 0;
  DWORD got = 0;
  if (!ReadFile(file, &byte, 1, &got, &place) || got != 1) {
    return Status::Failure(ErrorText(GetLastError()));
  }
  ends = byte == '\n';
  return Status::Ok();
}

// Writes all of `text` at the end of the file.
Status WriteWhole(HANDLE file, const std::string& text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(file, next, static_cast<DWORD>(left), &written, nullptr)) {
      return Status::Failure(ErrorText(GetLastError()));
    }
    if (written == 0) return Status::Failure("the disk took none of the line");
    next += written;
    left -= written;
  }
  return Status::Ok();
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

Status AppendFile::Open(const std::string& path) {
  Close();
  // Append access only, so every write goes to the end whatever the file pointer says; read
  // access tells whether a torn line needs ending first. Other programs may read and append.
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Status::Failure(ErrorText(GetLastError()));
  handle_ = file;
  return Status::Ok();
}

bool AppendFile::IsOpen() const {
  return handle_ != nullptr;
}

Status AppendFile::AppendLine(std::string_view line) {
  if (handle_ == nullptr) return Status::Failure("the file is not open");
  HANDLE file = static_cast<HANDLE>(handle_);
  Status status = LockExclusive(file);
  if (!status.ok()) return status;
  bool ends = true;
  status = EndsInNewline(file, ends);
  if (status.ok()) status = WriteWhole(file, ends ? std::string(line) : "\n" + std::string(line));
  Unlock(file);
  return status;
}

Status AppendFile::Sync() {
  if (handle_ == nullptr) return Status::Failure("the file is not open");
  if (!FlushFileBuffers(static_cast<HANDLE>(handle_))) {
    return Status::Failure(ErrorText(GetLastError()));
  }
  return Status::Ok();
}

}  // namespace vn::platform

// ---- The PC around a run: one run at a time, its power, staying awake, file identity ---------

namespace vn::platform {

std::string MachineLockLocation(const std::string& name) {
  return "Global\\" + PlainName(name);
}

MachineLock::~MachineLock() {
  if (handle_ != nullptr) {
    ReleaseMutex(handle_);
    CloseHandle(handle_);
  }
}

Status MachineLock::Take(const std::string& name, bool& taken) {
  taken = handle_ != nullptr;
  if (taken) return Status::Ok();
  // Global\ reaches every session of the PC (a second user, a remote desktop); a process that
  // may not make global objects is refused and falls back to its own session.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, MachineLockLocation(name).c_str());
  if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
    mutex = CreateMutexA(nullptr, FALSE, ("Local\\" + PlainName(name)).c_str());
  }
  if (mutex == nullptr) {
    return Status::Failure(MachineLockLocation(name) + ": " + ErrorText(GetLastError()));
  }
  const DWORD wait = WaitForSingleObject(mutex, 0);
  // An abandoned mutex is ours now: its owner died, and what it was doing ended with it.
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    handle_ = mutex;
    taken = true;
    return Status::Ok();
  }
  const DWORD error = GetLastError();
  CloseHandle(mutex);
  if (wait == WAIT_TIMEOUT) return Status::Ok();  // another run holds it: an answer
  return Status::Failure(MachineLockLocation(name) + ": " + ErrorText(error));
}

PowerState ReadPowerState() {
  PowerState state;
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return state;
  if (status.ACLineStatus == 0) state.source = PowerSource::kBattery;
  if (status.ACLineStatus == 1) state.source = PowerSource::kMains;
  if (status.BatteryLifePercent <= 100) state.chargePercent = status.BatteryLifePercent;
  return state;
}

void KeepSystemAwake(bool required) {
  SetThreadExecutionState(required ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}

Status IdentifyFile(const std::string& path, FileIdentity& identity) {
  // Attributes only, shared every way: a file another program has open is still identified.
  HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Status::Failure(path + ": " + ErrorText(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!known) return Status::Failure(path + ": " + ErrorText(error));
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return Status::Ok();
}

}  // namespace vn::platform
