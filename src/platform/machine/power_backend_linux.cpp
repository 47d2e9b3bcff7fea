/*
 * Carries out power actions in two ways: restart, power-off, sleep and booked shutdowns as
 * blocking D-Bus calls to logind, and the wake settings by tools run through sudoNoPassword(). An
 * error reply from the bus becomes a runtime_error. act() does not go on to actByCommand() by
 * itself, so the caller decides on the fallback. setWakeOnMagicPacket() first looks up the
 * interface and its present mode, and uses sudo only where something has to change.
 */
#include "platform/machine/power_backend_linux.h"

#include <QDBusMessage>

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "base/logging/log.h"
#include "platform/process/hb_process_helper.h"
#include "platform/process/tool_paths.h"

namespace oblanto {
namespace {

// The longest wait for logind's reply; the calling thread is blocked meanwhile.
constexpr int kCallTimeoutMs = 25000;

// Runs a tool under the password-less sudo rules; -n: fail at once instead of asking.
void sudoNoPassword(Tool tool, HBProcessHelper::Arguments arguments) {
  // The tool's path goes before its own arguments, and "--" ends sudo's options, so that a
  // following "-m" or "-s" belongs to the tool.
  arguments.insert(arguments.begin(), {"-n", "--", ToolPaths::path(tool).string()});
  HBProcessHelper::executeCommand(ToolPaths::path(Tool::sudo), arguments);
}

QDBusMessage logindCall(const char* method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                        "org.freedesktop.login1.Manager", method);
  message.setArguments(arguments);
  // No polkit prompt may come up; a call that would need one comes back as an error reply instead.
  message.setInteractiveAuthorizationAllowed(false);
  return message;
}

}  // namespace

LinuxPowerBackend::LinuxPowerBackend(QDBusConnection bus, std::filesystem::path routeTable)
    : bus_(std::move(bus)), routeTable_(std::move(routeTable)) {}

void LinuxPowerBackend::act(Action action) {
  const char* method = action == Action::reboot ? "Reboot" : action == Action::powerOff ? "PowerOff" : "Suspend";
  // The false is logind's "interactive" argument.
  const QDBusMessage reply = bus_.call(logindCall(method, {false}), QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage)
    throw std::runtime_error(std::string(method) + " failed: " + reply.errorMessage().toStdString());
}

void LinuxPowerBackend::actByCommand(Action action) {
  sudoNoPassword(Tool::systemctl, {action == Action::reboot     ? "reboot"
                                   : action == Action::powerOff ? "poweroff"
                                                                : "suspend"});
}

void LinuxPowerBackend::setWakeAlarm(TimePoint at) {
  // rtcwake takes whole seconds since 1970, so a fraction is cut off: 1700000000.9 becomes
  // "1700000000".
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  // -m no: only set the alarm, the machine stays up.
  sudoNoPassword(Tool::rtcwake, {"-m", "no", "-t", std::to_string(seconds)});
}

void LinuxPowerBackend::clearWakeAlarm() { sudoNoPassword(Tool::rtcwake, {"-m", "disable"}); }

void LinuxPowerBackend::scheduleShutdown(Later what, TimePoint at) {
  // logind counts in microseconds, so 1700000000 seconds are sent as 1700000000000000. The cast to
  // qulonglong below matters, because the method's signature asks for an unsigned 64-bit value and
  // D-Bus does not convert types.
  const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  const QString type = what == Later::reboot ? QStringLiteral("reboot") : QStringLiteral("poweroff");
  const QDBusMessage reply =
      bus_.call(logindCall("ScheduleShutdown", {type, QVariant::fromValue(static_cast<qulonglong>(usec))}),
                QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage)
    throw std::runtime_error("ScheduleShutdown failed: " + reply.errorMessage().toStdString());
}

void LinuxPowerBackend::cancelScheduledShutdown() {
  const QDBusMessage reply = bus_.call(logindCall("CancelScheduledShutdown", {}), QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage)
    throw std::runtime_error("CancelScheduledShutdown failed: " + reply.errorMessage().toStdString());
}

std::string LinuxPowerBackend::defaultRouteInterface(const std::filesystem::path& routeTable) {
  std::ifstream in(routeTable);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
    // A row with fewer than eight fields is skipped.
    if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
    // Both fields must be zero, since a zero destination with another mask covers only a part of
    // the addresses. The row "eth0 00000000 0100A8C0 0003 0 0 100 00000000" gives "eth0"; with
    // several default routes the first row wins.
    if (destination == "00000000" && mask == "00000000") return iface;
  }
  return {};
}

std::optional<std::string> LinuxPowerBackend::wakeOnModes(const std::string& ethtoolOutput) {
  std::istringstream lines(ethtoolOutput);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("Wake-on:");
    // "Supports Wake-on:" lists what the card can do, not what it does.
    if (at == std::string::npos || line.find("Supports") != std::string::npos) continue;
    // 8 is the length of "Wake-on:", so the line "Wake-on: pg" gives "pg". The stream skips the
    // blanks before the value.
    std::istringstream value(line.substr(at + 8));
    std::string modes;
    value >> modes;
    return modes;
  }
  return std::nullopt;
}

void LinuxPowerBackend::setWakeOnMagicPacket(bool on) {
  const std::string iface = defaultRouteInterface(routeTable_);
  if (iface.empty()) throw std::runtime_error("no interface with a default route to wake on");
  // Reading needs no rights; the setting is only changed when it differs.
  std::optional<std::string> modes;
  // A failed read is not fatal: modes stays empty, so switching on still goes ahead, while
  // switching off ends without a change.
  try {
    modes = wakeOnModes(HBProcessHelper::executeCommand(ToolPaths::path(Tool::ethtool), {iface}).value_or(""));
  } catch (const std::exception& error) {
    LOG_INFO("could not read the wake-on setting of {}: {}", iface, error.what());
  }
  // The letter g may stand among others: "pumbg" counts as on, "d" as off.
  const bool magic = modes && modes->find('g') != std::string::npos;
  if (on == magic) return;
  // An interface that cannot wake has nothing to switch off.
  if (!on && !modes) return;
  // ethtool replaces the whole set of modes: "g" leaves the magic packet as the one trigger, and
  // "d" switches off every trigger, not just this one.
  sudoNoPassword(Tool::ethtool, {"-s", iface, "wol", on ? "g" : "d"});
}

}  // namespace oblanto
