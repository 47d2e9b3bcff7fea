/*
 * Changes the time zone, the name and the network time by asking the system service over D-Bus,
 * and turns to a command-line tool with the administrator password where polkit refuses. call()
 * makes that distinction: it returns for success and refusal and throws for other errors, which
 * therefore do not reach the tool. setNtpServer() differs, as it needs the password to install its
 * file before the bus is asked for a restart.
 */
#include "platform/machine/system_settings_linux.h"

#include <QDBusMessage>
#include <QTemporaryDir>

#include <stdexcept>

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "platform/process/hb_process_helper.h"
#include "platform/process/tool_paths.h"

namespace oblanto {
namespace {

constexpr int kCallTimeoutMs = 25000;

// Outcome of one D-Bus call: done, refused by polkit (the tool under sudo may do it), or failed.
enum class Call { done, refused };

// Matches the error's name, not its text. A reply such as "org.freedesktop.DBus.Error.NoReply" is
// no refusal, so call() throws for it.
bool isRefusal(const QString& errorName) {
  return errorName == "org.freedesktop.DBus.Error.AccessDenied" ||
         errorName == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired" ||
         errorName == "org.freedesktop.PolicyKit1.Error.NotAuthorized";
}

Call call(QDBusConnection& bus, const char* service, const char* path, const char* interface, const char* method,
          const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  // With prompts ruled out, a service that would have asked for a password answers with an error
  // that isRefusal() recognises.
  message.setInteractiveAuthorizationAllowed(false);
  const QDBusMessage reply = bus.call(message, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ErrorMessage) return Call::done;
  if (isRefusal(reply.errorName())) {
    LOG_INFO("{}.{} refused ({}), trying the command line", interface, method, reply.errorName().toStdString());
    return Call::refused;
  }
  throw std::runtime_error(std::string(method) + " failed: " + reply.errorMessage().toStdString());
}

}  // namespace

LinuxSystemSettings::LinuxSystemSettings(QDBusConnection bus, std::filesystem::path ntpDropIn)
    : bus_(std::move(bus)), ntpDropIn_(std::move(ntpDropIn)) {}

void LinuxSystemSettings::setTimezone(const std::string& zone, const std::string& password) {
  // The false after the zone is the service's "interactive" argument; the calls for the name and
  // for network time end with the same one.
  if (call(bus_, "org.freedesktop.timedate1", "/org/freedesktop/timedate1", "org.freedesktop.timedate1", "SetTimezone",
           {QString::fromStdString(zone), false}) == Call::done)
    return;
  HBProcessHelper::executePrivileged(password, ToolPaths::path(Tool::timedatectl), {"set-timezone", zone});
}

void LinuxSystemSettings::setComputerName(const std::string& name, const std::string& password) {
  // Sets the pretty host name, which may be free text such as "Lobby 2"; the static name used on
  // the network is left as it is.
  if (call(bus_, "org.freedesktop.hostname1", "/org/freedesktop/hostname1", "org.freedesktop.hostname1",
           "SetPrettyHostname", {QString::fromStdString(name), false}) == Call::done)
    return;
  HBProcessHelper::executePrivileged(password, ToolPaths::path(Tool::hostnamectl), {"set-hostname", "--pretty", name});
}

std::string LinuxSystemSettings::ntpDropInText(const std::string& server) {
  // The server "time1" gives the line "NTP=time1" under [Time]. The value goes in unchanged, so it
  // has to be a single line: a line break would begin another setting.
  return "# Written by the player on the management server's request.\n[Time]\nNTP=" + server + "\n";
}

void LinuxSystemSettings::setNtpServer(const std::string& server, const std::string& password) {
  // The folder and the staged file vanish when this object goes out of scope, so it has to live
  // until the install below has run.
  QTemporaryDir folder;
  if (!folder.isValid()) throw std::runtime_error("no temporary folder for the time server setting");
  const std::filesystem::path staged = std::filesystem::path(folder.path().toStdString()) / "oblanto.conf";
  if (const auto failure = writeFileAtomically(staged, ntpDropInText(server)))
    throw std::runtime_error("could not stage the time server setting: " + failure->reason);
  // The player writes the staged file as its own user, and install then copies it with root as
  // owner and readable for everyone; -D creates the missing folders of the target.
  HBProcessHelper::executePrivileged(
      password, ToolPaths::path(Tool::install),
      {"-D", "-m", "0644", "-o", "root", "-g", "root", staged.string(), ntpDropIn_.string()});
  // The time service reads its configuration when it starts, so the restart has to follow the
  // install. When the restart fails, the exception leaves the new file in place.
  if (call(bus_, "org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
           "RestartUnit", {QStringLiteral("systemd-timesyncd.service"), QStringLiteral("replace")}) == Call::done)
    return;
  HBProcessHelper::executePrivileged(password, ToolPaths::path(Tool::systemctl),
                                     {"restart", "systemd-timesyncd.service"});
}

void LinuxSystemSettings::enableNetworkTime(const std::string& password) {
  if (call(bus_, "org.freedesktop.timedate1", "/org/freedesktop/timedate1", "org.freedesktop.timedate1", "SetNTP",
           {true, false}) == Call::done)
    return;
  HBProcessHelper::executePrivileged(password, ToolPaths::path(Tool::timedatectl), {"set-ntp", "true"});
}

}  // namespace oblanto
