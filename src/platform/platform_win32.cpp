// The platform layer for Windows: the tool's needs met by the Windows APIs themselves.
#include <windows.h>
// <windows.h> maps these names to its own A/W functions; ours are the tool's and keep theirs.
#undef GetCurrentDirectory
#undef GetProfileString
#undef GetProfileInt

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace vn::platform
