// The PC around a run, POSIX side: the machine-wide lock is a lock file; power and sleep are
// left to the system.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/plain_name.h"
#include "platform/platform.h"

namespace vn::platform {

namespace {

// One folder for every user of the machine: /run/lock is meant for this, /tmp is everywhere.
const char* LockFolder() {
  struct stat folder {};
  if (stat("/run/lock", &folder) == 0 && S_ISDIR(folder.st_mode) &&
      access("/run/lock", W_OK | X_OK) == 0) {
    return "/run/lock";
  }
  return "/tmp";
}

}  // namespace

std::string MachineLockLocation(const std::string& name) {
  return std::string(LockFolder()) + "/" + PlainName(name) + ".lock";
}

MachineLock::~MachineLock() {
  if (fd_ >= 0) close(fd_);
}

Status MachineLock::Take(const std::string& name, bool& taken) {
  taken = fd_ >= 0;
  if (taken) return Status::Ok();
  const std::string path = MachineLockLocation(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0) {
    // Another user's run must be able to open the same file despite this user's umask.
    (void)fchmod(fd, 0666);
  } else if (errno == EACCES) {
    // A file that another user made without write access still takes a lock.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) return Status::Failure(path + ": " + std::strerror(errno));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return Status::Ok();  // another run holds it: an answer
    return Status::Failure(path + ": " + std::strerror(error));
  }
  fd_ = fd;
  taken = true;
  return Status::Ok();
}

PowerState ReadPowerState() {
  return {};
}

void KeepSystemAwake(bool) {}

Status IdentifyFile(const std::string& path, FileIdentity& identity) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return Status::Failure(path + ": " + std::strerror(errno));
  identity.volume = static_cast<std::uint64_t>(file.st_dev);
  identity.index = static_cast<std::uint64_t>(file.st_ino);
  return Status::Ok();
}

}  // namespace vn::platform
