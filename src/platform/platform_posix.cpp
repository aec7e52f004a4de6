// The platform layer for Linux and other POSIX systems: our own implementation of what the
// tool expects of the Windows APIs (the settings file reader is in profile_posix.cpp).
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace vn::platform {

const char kPathSeparator = '/';

bool IsNtPlatform() {
  return true;
}

Status GetCurrentDirectory(char* buffer, std::uint32_t size) {
  if (size == 0) return Status::Failure("no room for the current directory");
  if (getcwd(buffer, size) == nullptr) {
    return Status::Failure(errno == ERANGE ? "the current directory does not fit"
                                           : std::strerror(errno));
  }
  return Status::Ok();
}

// ---- String table ---------------------------------------------------------------------------

namespace {
struct StringRow {
  std::uint32_t id;
  const char* text;
};
constexpr StringRow kStringTable[] = {
#include "messages_table.inc"
};
}  // namespace

int LoadResourceString(std::uint32_t id, char* buffer, int size) {
  if (size <= 0) return 0;
  buffer[0] = '\0';
  for (const StringRow& row : kStringTable) {
    if (row.id != id) continue;
    std::size_t length = std::strlen(row.text);
    if (length > static_cast<std::size_t>(size - 1)) length = static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, row.text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
  }
  return 0;
}

// ---- Image blocks ---------------------------------------------------------------------------

Status AllocImageBlock(std::uint32_t bytes, void*& block) {
  block = nullptr;
  // As on Windows: a block of 0 bytes cannot be locked.
  if (bytes == 0) return Status::Failure("a block of 0 bytes cannot be had");
  block = std::calloc(bytes, 1);
  if (block == nullptr) return Status::Failure(std::strerror(errno));
  return Status::Ok();
}

void FreeImageBlock(void* block) {
  std::free(block);
}

Status FileLength(std::FILE* file, std::int64_t& length) {
  if (fseeko(file, 0, SEEK_END) != 0) return Status::Failure(std::strerror(errno));
  const off_t end = ftello(file);
  if (end < 0) return Status::Failure(std::strerror(errno));
  if (fseeko(file, 0, SEEK_SET) != 0) return Status::Failure(std::strerror(errno));
  length = static_cast<std::int64_t>(end);
  return Status::Ok();
}

// ---- Time -----------------------------------------------------------------------------------

std::uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                     static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);  // wraps like GetTickCount
}

// ---- Interrupts -------------------------------------------------------------------------------

namespace {

std::atomic<unsigned> gInterrupts{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "counted inside a signal handler");
std::atomic<bool> gInstalled{false};
// A pipe the handler writes a byte to, so that a sleep waiting on it wakes even when the
// signal comes just before the wait begins. Made once; lives as long as the process.
int gWakeRead = -1;
int gWakeWrite = -1;
struct sigaction gPreviousInt {};
struct sigaction gPreviousTerm {};

extern "C" void OnInterrupt(int) {
  int saved = errno;
  gInterrupts.fetch_add(1);
  if (gWakeWrite >= 0) {
    char byte = 0;
    ssize_t ignored = write(gWakeWrite, &byte, 1);  // a full pipe already wakes the sleep
    (void)ignored;
  }
  errno = saved;
}

bool MakeWakePipe() {
  if (gWakeRead >= 0) return true;
  int ends[2];
  if (pipe(ends) != 0) return false;
  for (int end : ends) {
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    fcntl(end, F_SETFD, FD_CLOEXEC);
  }
  gWakeRead = ends[0];
  gWakeWrite = ends[1];
  return true;
}

void DrainWakePipe() {
  char bytes[64];
  while (read(gWakeRead, bytes, sizeof bytes) > 0) {
  }
}

// Kept in microseconds: a deadline in whole milliseconds would end a sleep up to one early.
std::uint64_t MonotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

void InstallInterruptHandler() {
  if (gInstalled.load()) return;
  MakeWakePipe();  // without it a sleep still ends, at its time
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  // The link library's own reads and writes go on as if nothing had happened.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &gPreviousInt);
  sigaction(SIGTERM, &action, &gPreviousTerm);
  gInstalled.store(true);
}

void RemoveInterruptHandler() {
  if (!gInstalled.load()) return;
  sigaction(SIGINT, &gPreviousInt, nullptr);
  sigaction(SIGTERM, &gPreviousTerm, nullptr);
  gInstalled.store(false);
}

unsigned InterruptCount() {
  return gInterrupts.load();
}

namespace {
void SleepThrough(std::uint64_t ms) {
  timespec rest{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}
}  // namespace

void SleepMs(std::uint32_t ms) {
  if (!gInstalled.load() || gWakeRead < 0) {
    SleepThrough(ms);
    return;
  }
  // Bytes left in the pipe by earlier interrupts only make the wait look once more.
  unsigned before = InterruptCount();
  const std::uint64_t end = MonotonicUs() + std::uint64_t{ms} * 1000u;
  for (;;) {
    const std::uint64_t now = MonotonicUs();
    if (now >= end) return;
    // Rounded up, so that the last poll does not wake a fraction of a millisecond early.
    const std::uint64_t left = std::min<std::uint64_t>((end - now + 999u) / 1000u, INT_MAX);
    pollfd wake{gWakeRead, POLLIN, 0};
    int ready = poll(&wake, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      SleepThrough(left);  // no wait to wake from: the sleep is still a sleep
      return;
    }
    if (ready > 0) DrainWakePipe();
    if (ready != 0 && InterruptCount() != before) return;
  }
}

// ---- Console --------------------------------------------------------------------------------

void ClearConsole() {
  if (isatty(STDOUT_FILENO)) {
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
  }
}

void WriteStdout(const char* data, std::size_t size) {
  std::fwrite(data, 1, size, stdout);
  if (size > 0 && data[size - 1] == '\r') std::fflush(stdout);
}

// ---- Shared libraries -----------------------------------------------------------------------

void LibraryCloser::operator()(void* library) const {
  dlclose(library);
}

Status OpenLibrary(const std::string& file, Library& library) {
  void* opened = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (opened == nullptr) {
    const char* text = dlerror();
    Status failure = Status::Failure(text != nullptr ? text : "unknown reason");
    library.reset();
    return failure;
  }
  library.reset(opened);
  return Status::Ok();
}

Status FindEntry(const Library& library, const char* name, int, EntryPoint& entry) {
  dlerror();
  void* symbol = dlsym(library.get(), name);
  entry = reinterpret_cast<EntryPoint>(symbol);
  if (symbol != nullptr) return Status::Ok();
  const char* text = dlerror();
  return Status::Failure(text != nullptr ? text : "symbol not found");
}

std::string ProgramFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  path[length] = '\0';
  char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return {};
  *slash = '\0';
  return path;
}

std::string ProgramPath() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  const std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileVersion(const std::string&) {
  return {};
}

}  // namespace vn::platform

// ---- Run record: hashing, time, computer name, append-only files ----------------------------

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <chrono>

namespace vn::platform {

namespace {
// The newest complaint in libcrypto's queue, which the queue then forgets.
std::string CryptoError(const char* what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(what) + " failed";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return std::string(what) + " failed: " + text;
}

std::string SystemError(int code) {
  return std::strerror(code);
}
}  // namespace

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  std::string failure;  // empty while the hash is usable
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr) {
    state_->failure = CryptoError("EVP_MD_CTX_new");
  } else if (EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    state_->failure = CryptoError("EVP_DigestInit_ex");
  }
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(state_->context);
}

Status Sha256::Update(const void* data, std::size_t size) {
  if (state_->failure.empty() && EVP_DigestUpdate(state_->context, data, size) != 1) {
    state_->failure = CryptoError("EVP_DigestUpdate");
  }
  return state_->failure.empty() ? Status::Ok() : Status::Failure(state_->failure);
}

Status Sha256::Finish(Sha256Digest& digest) {
  unsigned int length = 0;
  if (state_->failure.empty()) {
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1) {
      state_->failure = CryptoError("EVP_DigestFinal_ex");
    } else if (length != digest.size()) {
      state_->failure = "EVP_DigestFinal_ex gave " + std::to_string(length) + " bytes";
    }
  }
  if (!state_->failure.empty()) return Status::Failure(state_->failure);
  // The context is spent: a second Finish or a later Update must not reuse it.
  state_->failure = "the hash is already finished";
  return Status::Ok();
}

UtcTime UtcNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  UtcTime time;
  time.year = parts.tm_year + 1900;
  time.month = parts.tm_mon + 1;
  time.day = parts.tm_mday;
  time.hour = parts.tm_hour;
  time.minute = parts.tm_min;
  time.second = parts.tm_sec;
  time.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return time;
}

std::string ComputerName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

Status RandomBytes(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t got = getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Status::Failure("getrandom failed: " + SystemError(errno));
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return Status::Ok();
}

namespace {
// Another writer holds the lock only for one line; a lock still held after this long belongs to
// a process that hangs, and waiting on would hang this run too.
constexpr auto kLockDeadline = std::chrono::seconds(10);

Status LockExclusive(int fd) {
  auto deadline = std::chrono::steady_clock::now() + kLockDeadline;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Status::Ok();
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return Status::Failure("cannot lock the file: " + SystemError(errno));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return Status::Failure("another program has kept the file locked for 10 s");
    }
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

// `ends`: whether the file is empty or its last byte is a newline.
Status EndsInNewline(int fd, bool& ends) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return Status::Failure(SystemError(errno));
  ends = true;
  if (status.st_size == 0) return Status::Ok();
  char last = 0;
  if (pread(fd, &last, 1, status.st_size - 1) != 1) return Status::Failure(SystemError(errno));
  ends = last == '\n';
  return Status::Ok();
}

// Writes all of `text` at the end of the file.
Status WriteWhole(int fd, const std::string& text) {
  const char* next = text.data();
  std::size_t left = text.size();
  // One call writes the line. A regular file takes less only when the disk is full; the call
  // for the rest then fails and says why.
  while (left > 0) {
    ssize_t written = write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Status::Failure(SystemError(errno));
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return Status::Ok();
}
}  // namespace

AppendFile::~AppendFile() {
  Close();
}

AppendFile::AppendFile(AppendFile&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void AppendFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

Status AppendFile::Open(const std::string& path) {
  Close();
  // Read access as well: the last byte tells whether a torn line needs ending first.
  fd_ = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return Status::Failure(SystemError(errno));
  return Status::Ok();
}

bool AppendFile::IsOpen() const {
  return fd_ >= 0;
}

Status AppendFile::AppendLine(std::string_view line) {
  if (fd_ < 0) return Status::Failure("the file is not open");
  Status status = LockExclusive(fd_);
  if (!status.ok()) return status;
  bool ends = true;
  status = EndsInNewline(fd_, ends);
  if (status.ok()) status = WriteWhole(fd_, ends ? std::string(line) : "\n" + std::string(line));
  flock(fd_, LOCK_UN);
  return status;
}

Status AppendFile::Sync() {
  if (fd_ < 0) return Status::Failure("the file is not open");
  if (fsync(fd_) != 0) return Status::Failure(SystemError(errno));
  return Status::Ok();
}

}  // namespace vn::platform
