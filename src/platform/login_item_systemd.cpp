#include "platform/login_item_systemd.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <fstream>
#include <sstream>

#include "base/logging/log.h"
#include "platform/service_unit.h"

namespace oblanto {
namespace {

constexpr int kSystemctlTimeoutMs = 10000;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

SystemdLoginItem::SystemdLoginItem(Systemctl systemctl, std::filesystem::path cgroupFile)
    : systemctl_(std::move(systemctl)), cgroupFile_(std::move(cgroupFile)) {}

bool SystemdLoginItem::runsInUnit() const {
  std::ifstream in(cgroupFile_);
  std::string line;
  const std::string unit = std::string("/") + kServiceUnitName;
  while (std::getline(in, line)) {
    // "0::/user.slice/user-1000.slice/user@1000.service/app.slice/oblanto.service"
    if (line.size() >= unit.size() && line.compare(line.size() - unit.size(), unit.size(), unit) == 0) return true;
  }
  return false;
}

bool SystemdLoginItem::isEnabled() const {
  if (runsInUnit()) return false;
  // Answers "enabled" (status 0) for a unit enabled for this user or for every user.
  const Result result = systemctl_({"--user", "is-enabled", kServiceUnitName});
  return result.status == 0 && trimmed(result.output) == "enabled";
}

bool SystemdLoginItem::unregister(std::string& error) {
  const Result result = systemctl_({"--user", "disable", kServiceUnitName});
  if (result.status == 0) return true;
  error = result.status < 0 ? "systemctl did not run" : trimmed(result.output);
  if (error.empty()) error = "systemctl ended with status " + std::to_string(result.status);
  return false;
}

SystemdLoginItem::Result SystemdLoginItem::runSystemctl(const std::vector<std::string>& arguments) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
  if (program.isEmpty()) return {};
  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromStdString(argument);
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, list);
  if (!process.waitForFinished(kSystemctlTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
    LOG_WARNING("systemctl {} did not finish", list.join(' ').toStdString());
    process.kill();
    process.waitForFinished(1000);
    return {};
  }
  return {process.exitCode(), process.readAll().toStdString()};
}

}  // namespace oblanto
