#include "platform/instance_lock.h"

#include <QLockFile>
#include <QString>

#include <system_error>

namespace oblanto {

InstanceLock::InstanceLock(std::filesystem::path file) : file_(std::move(file)) {}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock() {
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  lock_ = std::make_unique<QLockFile>(QString::fromStdString(file_.string()));
  // Only a dead holder makes a lock stale, never its age: a player runs for months.
  lock_->setStaleLockTime(0);
  return lock_->tryLock(0);
}

std::string InstanceLock::holder() const {
  if (!lock_) return {};
  qint64 pid = 0;
  QString host;
  QString app;
  if (!lock_->getLockInfo(&pid, &host, &app)) return "unknown process";
  return QStringLiteral("process %1 on %2").arg(pid).arg(host).toStdString();
}

}  // namespace oblanto
