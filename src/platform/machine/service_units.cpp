/*
 * Starts and stops system units through systemd's D-Bus manager, with systemctl under sudo as the
 * second way. start() and stop() differ only in the method and the verb they pass to call(), which
 * throws once both ways have failed. sudoAllows() runs apart from them and only asks sudo about a
 * rule.
 */
#include "platform/machine/service_units.h"

#include <QDBusMessage>

#include <stdexcept>

#include "base/logging/log.h"
#include "platform/process/hb_process_helper.h"
#include "platform/process/tool_paths.h"

namespace oblanto {
namespace {
constexpr int kCallTimeoutMs = 25000;
}

void ServiceUnits::call(const char* method, const char* verb, const std::string& unit) {
  QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                                        "org.freedesktop.systemd1.Manager", method);
  // "replace" lets the new job take the place of a conflicting one already queued for the unit.
  message.setArguments({QString::fromStdString(unit), QStringLiteral("replace")});
  message.setInteractiveAuthorizationAllowed(false);
  const QDBusMessage reply = bus_.call(message, QDBus::Block, kCallTimeoutMs);
  // Any error reply leads on to sudo, a timeout as much as a refusal.
  if (reply.type() != QDBusMessage::ErrorMessage) return;
  LOG_INFO("systemd refused to {} {} ({}), trying systemctl under sudo", verb, unit,
           reply.errorMessage().toStdString());
  try {
    HBProcessHelper::executeCommand(ToolPaths::path(Tool::sudo),
                                    {"-n", "--", ToolPaths::path(Tool::systemctl).string(), verb, unit});
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("could not ") + verb + " " + unit + ": " + error.what());
  }
}

void ServiceUnits::start(const std::string& unit) { call("StartUnit", "start", unit); }
void ServiceUnits::stop(const std::string& unit) { call("StopUnit", "stop", unit); }

bool ServiceUnits::sudoAllows(const std::string& command, const std::vector<std::string>& arguments) {
  // With -l sudo looks the command up in its rules without running it, and -n keeps it from asking
  // for a password. An exception of any kind counts as "not allowed".
  HBProcessHelper::Arguments argv{"-n", "-l", "--", command};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  try {
    HBProcessHelper::executeCommand(ToolPaths::path(Tool::sudo), argv);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace oblanto
