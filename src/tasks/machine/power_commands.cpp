/*
 * Restarts, powers off or suspends the machine, trying the login manager first and a command
 * second. With the content-driven schedule on, shutting down and sleeping first work out when the
 * machine is next needed and book that wake; if booking fails, the machine stays on. With the
 * setting off, both act at once and book nothing.
 */
#include "tasks/machine/power_commands.h"

#include <exception>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "platform/machine/power_backend.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using Action = PowerBackend::Action;

std::string printedDate(TimePoint t) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count()) +
         " s since 1970";
}

}  // namespace

namespace {

// Asks the login manager, then the command line. The texts of the two failures; none on success.
struct Attempt {
  const char* first;  // followed by the error and ", trying other method..."
  const char* last;   // followed by the error
};
// False means both ways failed. A caller that passes lastError gets the second error's text to
// report itself, and texts.last then goes unused, which is why sleepNow leaves it empty.
bool actWithFallback(PowerBackend& backend, Action action, Attempt texts, std::string* lastError = nullptr) {
  try {
    backend.act(action);
    return true;
  } catch (const std::exception& error) {
    LOG_WARNING("{}{}, trying other method...", texts.first, error.what());
  }
  try {
    backend.actByCommand(action);
    return true;
  } catch (const std::exception& error) {
    if (lastError) *lastError = error.what();
    else LOG_ERROR("{}{}", texts.last, error.what());
    return false;
  }
}

}  // namespace

void PowerCommands::restartCommand() {
  LOG_INFO("Restarting player...");
  actWithFallback(backend_, Action::reboot, {"Player could not restart: ", "Player could not restart: "});
}

void PowerCommands::shutDownNow() {
  LOG_INFO("Shutting down player...");
  actWithFallback(backend_, Action::powerOff, {"Could not shut down player: ", "Player could not shut down: "});
}

bool PowerCommands::sleepNow() {
  LOG_INFO("sending player to sleep...");
  std::string error;
  if (actWithFallback(backend_, Action::suspend, {"logind could not suspend: ", ""}, &error)) return true;
  DDLogCloud("Player could not sleep: " + error, LogLevel::notice);
  return false;
}

// The earlier of the two dates, at most 604800 s (7 days) ahead; a date that is missing counts as
// that limit. Content due in 3 days and an on time in 2 give 2 days. The result may lie in the
// past, so callers apply their own minimum.
TimePoint PowerCommands::contentDrivenWake() const {
  const TimePoint limit = env_.clock.now() + 604800s;
  const auto s = env_.nextContentStart ? env_.nextContentStart() : std::nullopt;
  const auto o = env_.nextOnDate ? env_.nextOnDate() : std::nullopt;
  return std::min(s.value_or(limit), o.value_or(limit));
}

void PowerCommands::shutdownCommand() {
  if (!settings::contentDrivenSchedule.get()) return shutDownNow();
  // A wake due in 30 s, or already past, moves to 120 s from now, so the alarm does not pass while
  // the machine is still going down.
  TimePoint wake = std::max(contentDrivenWake(), env_.clock.now() + 120s);
  LOG_INFO("requesting wake up for {}", printedDate(wake));
  try {
    // Booked before the power goes: without an alarm the machine could stay off past its next
    // content.
    scheduleWake(wake);
  } catch (const std::exception&) {
    DDLogCloud("unable to set onTime, not shutting down", LogLevel::failure);
    return;
  }
  shutDownNow();
}

bool PowerCommands::sleepCommand() {
  if (!settings::contentDrivenSchedule.get()) return sleepNow();
  const TimePoint wake = contentDrivenWake();
  // A wake exactly 300 s away, or one already past, also keeps the machine awake.
  if (wake - env_.clock.now() <= 300s) {
    LOG_INFO("not sleeping for less than 5 minutes");
    return false;
  }
  LOG_INFO("requesting wake up for {}", printedDate(wake));
  try {
    scheduleWake(wake);
  } catch (const std::exception& error) {
    DDLogCloud(std::string("unable to set onTime, not sleeping: ") + error.what(), LogLevel::failure, std::nullopt,
               false, true);
    return false;
  }
  return sleepNow();
}

// The alarm is set before the announcement, so when announcing throws, the alarm stays booked
// although the caller gives up shutting down or sleeping.
void PowerCommands::scheduleWake(TimePoint at) {
  // The real-time clock holds one alarm, the player's: setting it replaces the last booking.
  backend_.setWakeAlarm(at);
  if (env_.announceWake) env_.announceWake(at);
}

void PowerCommands::updateWakeOnMagicPacket() {
  const auto proxy = settings::hasCommandProxy.get();
  // An unset setting and an empty text both switch it off.
  backend_.setWakeOnMagicPacket(proxy && !proxy->empty());
}

}  // namespace oblanto
