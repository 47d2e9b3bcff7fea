/*
 * Turns the week of on/off schedules in a file into power bookings with the backend and timers for
 * today's on and off moments. Updates, whether requested by a caller or started by a timer, run
 * apply() on thread_, which takes back the player's old bookings before it makes new ones. What is
 * booked is recorded in a file beside the schedules, so a later run of the player can still cancel
 * it. Timer callbacks reach the helper only through liveness_, whose pointer the destructor
 * clears. The power commands themselves run on offJobs_.
 */
#include "tasks/machine/hb_on_off_schedules_helper.h"

#include <nlohmann/json.hpp>

#include <functional>

#include "base/atomic_file.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/logging/own_file.h"
#include "base/settings/settings.h"
#include "platform/machine/power_backend.h"
#include "tasks/machine/on_off_timers.h"
#include "tasks/machine/power_commands.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using OffMethod = OnOffScheduleDay::OffMethod;

// A week of schedules from the server and the two bookings are a few kilobytes.
constexpr std::uintmax_t kMaxSchedulesBytes = 4 * 1024 * 1024;
constexpr std::uintmax_t kMaxBookingsBytes = 64 * 1024;

// Rounded up, so a timer never fires just before the moment it waits for.
std::chrono::milliseconds until(TimePoint from, TimePoint to) {
  // A remaining 1500.2 ms becomes 1501 ms. A moment already past gives zero or less, so callers
  // check for that before setting a timer.
  return std::chrono::ceil<std::chrono::milliseconds>(to - from);
}

}  // namespace

HBOnOffSchedulesHelper::HBOnOffSchedulesHelper(Environment environment) : env_(std::move(environment)) {
  // The bookings of an earlier run must be loaded before the first apply(), or it would not know
  // to take them back.
  liveness_->helper = this;
  loadBookings();
}

std::filesystem::path HBOnOffSchedulesHelper::bookingsFile() const {
  return env_.scheduleFile.empty() ? std::filesystem::path() : env_.scheduleFile.parent_path() / "onOffBookings.json";
}

void HBOnOffSchedulesHelper::loadBookings() {
  const auto file = bookingsFile();
  if (file.empty()) return;
  const auto text = readOwnFile(file, kMaxBookingsBytes);
  if (!text) return;
  // Without exceptions, a broken text parses to a discarded value, which is no object, so
  // bookings_ keeps its initial state.
  const auto state = nlohmann::json::parse(*text, nullptr, false);
  if (!state.is_object()) return;
  bookings_.wakeAlarm = state.value("wakeAlarm", false);
  bookings_.shutdown = state.value("shutdown", false);
}

void HBOnOffSchedulesHelper::saveBookings() const {
  const auto file = bookingsFile();
  if (file.empty()) return;
  const std::string state = nlohmann::json{{"wakeAlarm", bookings_.wakeAlarm}, {"shutdown", bookings_.shutdown}}.dump();
  if (const auto failure = writeFileAtomically(file, state))
    LOG_ERROR("could not record the power bookings in {}: {}", file.string(), failure->reason);
}

HBOnOffSchedulesHelper::~HBOnOffSchedulesHelper() {
  {
    // Once the pointer is cleared under the lock, late timer callbacks post nothing more. thread_
    // stops before offJobs_ because handleOffTime() on the first posts to the second.
    std::lock_guard lock(liveness_->mutex);
    liveness_->helper = nullptr;
  }
  thread_.stop();
  offJobs_.stop();
}

void HBOnOffSchedulesHelper::postUpdate(const std::shared_ptr<Liveness>& liveness) {
  // The lock is held while posting, so the destructor cannot go on to stop thread_ in between.
  std::lock_guard lock(liveness->mutex);
  if (HBOnOffSchedulesHelper* helper = liveness->helper) helper->thread_.post([helper] { helper->apply(); });
}

HBOnOffSchedulesHelper::Read HBOnOffSchedulesHelper::readSchedules() const { return readSchedules(env_.scheduleFile); }

HBOnOffSchedulesHelper::Read HBOnOffSchedulesHelper::readSchedules(const std::filesystem::path& scheduleFile) {
  Read read;
  if (scheduleFile.empty()) {
    read.failure = "noSchedulesFile";
    return read;
  }
  std::error_code ec;
  if (!std::filesystem::exists(scheduleFile, ec)) {
    // A missing file counts as an empty one, as the file is created empty when missing.
    read.failure = "noSchedulesConfigured";
    return read;
  }
  const auto bytes = readOwnFile(scheduleFile, kMaxSchedulesBytes);
  if (!bytes) {
    read.failure = "couldNotReadFile";
    return read;
  }
  // Tested before parsing: an empty text is not valid JSON and would be reported as
  // serializationFailed, while apply() treats noSchedulesConfigured as a normal state.
  if (bytes->empty()) {
    read.failure = "noSchedulesConfigured";
    return read;
  }
  const auto object = nlohmann::json::parse(*bytes, nullptr, false);
  if (!object.is_object()) {
    read.failure = "serializationFailed";
    return read;
  }
  read.days = parseSchedules(object);
  return read;
}

HBOnOffSchedulesHelper::Outcome HBOnOffSchedulesHelper::applyOnOwnThread() {
  Outcome outcome;
  // The job writes to a local by reference, so this call must not return before the job has run.
  thread_.postAndWait([&] { outcome = apply(); });
  return outcome;
}

std::optional<std::string> HBOnOffSchedulesHelper::updateOnOffSchedules() { return applyOnOwnThread().readFailure; }

void HBOnOffSchedulesHelper::updateOnOffSchedulesLater(std::function<void(std::optional<std::string>)> done) {
  // While one update is queued or running, further calls are dropped and their done is not called.
  // The flag is cleared before done runs, so done may ask for another update.
  if (dailyQueued_.exchange(true)) return;
  thread_.post([this, done = std::move(done)] {
    const Outcome outcome = apply();
    dailyQueued_ = false;
    if (done) done(outcome.readFailure);
  });
}

std::optional<std::string> HBOnOffSchedulesHelper::applyForTask() {
  // Unlike updateOnOffSchedules(), this also reports a failed booking; a read failure comes first.
  const Outcome outcome = applyOnOwnThread();
  if (outcome.readFailure) return outcome.readFailure;
  return outcome.applyFailure;
}

std::string HBOnOffSchedulesHelper::schedulesSetForDay() const {
  std::lock_guard lock(dayMutex_);
  return schedulesSetForDay_;
}

HBOnOffSchedulesHelper::Outcome HBOnOffSchedulesHelper::apply() {
  const OnOffScheduleClock clock = scheduleClock();
  Outcome outcome;
  env_.timers.cancelOffTimer();
  // Only the player's own bookings are taken back, each on its own: a wake alarm that cannot be
  // cleared must not leave the old shutdown booked. What stays booked is taken back next time.
  auto takeBack = [](bool& booked, const std::function<void()>& cancel) {
    if (!booked) return;
    try {
      cancel();
      booked = false;
    } catch (const std::exception& error) {
      LOG_ERROR("error trying to delete repeat pmset settings: {}", error.what());
    }
  };
  takeBack(bookings_.wakeAlarm, [this] { env_.backend.clearWakeAlarm(); });
  takeBack(bookings_.shutdown, [this] { env_.backend.cancelScheduledShutdown(); });
  // Saved before the early returns below, so the file is right even when nothing new is booked.
  saveBookings();
  // A return inside this block leaves only the block, so the day's name is recorded after skipped
  // and failed runs too.
  [&] {
    if (settings::contentDrivenSchedule.get()) {
      LOG_INFO("Player is contentdriven, do not set on/off schedules");
      return;
    }
    const Read read = readSchedules();
    if (read.failure == "noSchedulesConfigured") {
      LOG_INFO("player has no on off schedules");
      return;
    }
    if (read.failure) {
      outcome.readFailure = read.failure;
      return;
    }
    if (read.days.empty()) {
      LOG_INFO("player has no schedules anymore");
      return;
    }
    const OnOffScheduleDay* today = clock.todaySchedule(read.days);
    if (today) {
      const auto onDate = clock.todayDate(*today, true);
      if (onDate && *onDate > clock.now()) {
        std::weak_ptr<Liveness> weak = liveness_;
        env_.timers.setOnTimer(until(clock.now(), *onDate), [weak] {
          if (auto liveness = weak.lock()) postUpdate(liveness);
        });
      }
    }
    const OnOffPlan plan = planOnOffSchedule(read.days, clock);
    // Each flag is set only after its call succeeded. If the wake alarm is set and
    // scheduleShutdown() then throws, the alarm is still recorded and the next run clears it; no
    // off timer is set in that case.
    try {
      if (plan.wakeAt) {
        env_.backend.setWakeAlarm(*plan.wakeAt);
        bookings_.wakeAlarm = true;
      }
      // Sleep gets no booking with the backend and depends on the off timer alone.
      if (plan.offAt && (plan.offMethod == OffMethod::shutdown || plan.offMethod == OffMethod::restart)) {
        env_.backend.scheduleShutdown(
            plan.offMethod == OffMethod::restart ? PowerBackend::Later::reboot : PowerBackend::Later::powerOff,
            *plan.offAt);
        bookings_.shutdown = true;
      }
      saveBookings();
    } catch (const std::exception& error) {
      saveBookings();
      outcome.applyFailure = error.what();
      DDLogCloud(std::string("Could not update power management settings: ") + error.what(), LogLevel::failure);
      return;
    }
    if (today) handleShutdownTimer(*today);
  }();
  std::lock_guard lock(dayMutex_);
  schedulesSetForDay_ = clock.todayName();
  return outcome;
}

void HBOnOffSchedulesHelper::handleShutdownTimer(const OnOffScheduleDay& today) {
  const OnOffScheduleClock clock = scheduleClock();
  const auto offDate = clock.todayDate(today, false);
  if (!offDate) {
    LOG_INFO("no off date found for today");
    return;
  }
  // The timer fires ten seconds early: for an off time of 22:00:00 it is due at 21:59:50. When
  // that moment arrives, handleOffTime() calls apply() again and the result here is zero or less,
  // so the same off moment is not set twice.
  const auto ahead = until(clock.now(), *offDate) - 10s;
  if (ahead <= 0s) return;
  LOG_INFO("setting the shutdown timer for time: {}", *today.offTime);
  std::weak_ptr<Liveness> weak = liveness_;
  // Copied because today belongs to the list read in apply(), which is gone when the timer fires.
  const OffMethod method = today.offMethod;
  env_.timers.setOffTimer(ahead, [weak, method] {
    auto liveness = weak.lock();
    if (!liveness) return;
    std::lock_guard lock(liveness->mutex);
    if (HBOnOffSchedulesHelper* helper = liveness->helper)
      helper->thread_.post([helper, method] { helper->handleOffTime(method); });
  });
}

void HBOnOffSchedulesHelper::handleOffTime(OffMethod method) {
  // The next events are put in force before the machine goes.
  apply();
  // Posted even if apply() reported a failure, and to another queue, so a slow power command does
  // not hold up thread_.
  offJobs_.post([this, method] {
    switch (method) {
      case OffMethod::shutdown: env_.power.shutdownCommand(); break;
      case OffMethod::sleep: env_.power.sleepCommand(); break;
      case OffMethod::restart: env_.power.restartCommand(); break;
      case OffMethod::none: break;
    }
  });
}

std::optional<TimePoint> HBOnOffSchedulesHelper::nextOnDate() const {
  // Reads the file afresh on the caller's thread, independent of what apply() last booked.
  const Read read = readSchedules();
  if (read.failure) return std::nullopt;
  return scheduleClock().nextDate(read.days, true);
}

std::optional<TimePoint> HBOnOffSchedulesHelper::scheduleDate() const {
  return scheduleDate(env_.scheduleFile, env_.clock.now(), env_.zone());
}

std::optional<TimePoint> HBOnOffSchedulesHelper::scheduleDate(const std::filesystem::path& scheduleFile, TimePoint now,
                                                              const TimeZone& zone) {
  const Read read = readSchedules(scheduleFile);
  if (read.failure) return std::nullopt;
  const OnOffScheduleClock clock{now, zone};
  const OnOffScheduleDay* today = clock.todaySchedule(read.days);
  if (!today) return std::nullopt;
  // This is today's off moment, which may already have passed; a day without a schedule gives
  // none.
  return clock.todayDate(*today, false);
}

}  // namespace oblanto
