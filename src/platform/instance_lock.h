#pragma once

#include <filesystem>
#include <string>

namespace oblanto {

// Keeps a second player from running on the same player folders. The lock is an flock on the
// open lock file, held while the object lives and let go by the kernel when the process ends,
// however it ends; what the file holds plays no part, so a file left by a killed player (empty,
// half written, garbage) is simply taken over.
class InstanceLock {
 public:
  explicit InstanceLock(std::filesystem::path file);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // False when another process holds the lock, or the file cannot be opened (see error()).
  bool tryLock();
  // Why the file could not be opened or locked; empty when another process simply holds it.
  const std::string& error() const { return error_; }
  // Who holds the lock, for the refusal message: "process <pid> (<name>)" from the kernel's lock
  // table, else "unknown process".
  std::string holder() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  int fd_ = -1;
  std::string error_;
};

}  // namespace oblanto
