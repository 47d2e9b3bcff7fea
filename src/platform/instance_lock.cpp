#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace oblanto {
namespace {

// The pid of the process holding an flock on the file with this device and inode, from the
// kernel's lock table: "1: FLOCK  ADVISORY  WRITE 4711 08:01:1234 0 EOF" (device in hex).
std::optional<long> flockHolder(dev_t device, ino_t inode) {
  std::ifstream table("/proc/locks");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiter
    if (kind != "FLOCK" || !(fields >> mode >> access >> pid >> where)) continue;
    unsigned major = 0, minor = 0;
    unsigned long long node = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &node) != 3) continue;
    if (major == ::major(device) && minor == ::minor(device) && node == inode && pid > 0) return pid;
  }
  return std::nullopt;
}

std::string processName(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

InstanceLock::InstanceLock(std::filesystem::path file) : file_(std::move(file)) {}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
}

bool InstanceLock::tryLock() {
  error_.clear();
  if (fd_ >= 0) return true;
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  // Close-on-exec: a program the player starts must not keep the lock after the player is gone.
  // Not blocking, so that a FIFO or a device in the file's place is opened at once and refused.
  const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) {
    error_ = errno == EISDIR ? std::string("cannot open the lock file: it is a folder")
                             : std::string("cannot open the lock file: ") + std::strerror(errno);
    return false;
  }
  // Only a regular file locks the folders: any process could hold a FIFO or a device.
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error_ = "the lock file is not a regular file";
    ::close(fd);
    return false;
  }
  int result = 0;
  while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    if (errno != EWOULDBLOCK) error_ = std::string("cannot lock the lock file: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

std::string InstanceLock::holder() const {
  struct stat st{};
  if (::stat(file_.c_str(), &st) != 0) return "unknown process";
  const auto pid = flockHolder(st.st_dev, st.st_ino);
  if (!pid) return "unknown process";
  const std::string name = processName(*pid);
  return "process " + std::to_string(*pid) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace oblanto
