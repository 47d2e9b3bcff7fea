#pragma once

#include <filesystem>
#include <memory>
#include <string>

class QLockFile;

namespace oblanto {

// Keeps a second player from running on the same player folders. The lock holds while the
// object lives; a lock left by a process that died is taken over.
class InstanceLock {
 public:
  explicit InstanceLock(std::filesystem::path file);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  bool tryLock();
  // Who holds the lock, for the refusal message.
  std::string holder() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace oblanto
