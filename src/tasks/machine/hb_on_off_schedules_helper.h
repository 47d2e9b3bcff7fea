#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/model/clock.h"
#include "base/model/time_zone.h"
#include "base/serial_executor.h"
#include "tasks/model/on_off_schedule.h"

namespace oblanto {

class OnOffTimers;
class PowerBackend;
class PowerCommands;

// The weekly power schedule of "onOffSchedules.json" put in force. This system has no repeating
// power events: the next on time becomes the machine's wake alarm, the next shutdown or restart
// a shutdown booked with the login manager, and the player's own off timer (10 s before today's
// off time) carries out the off method. Every application runs on the helper's own thread, so
// the day it was last applied for has one writer.
class HBOnOffSchedulesHelper {
 public:
  struct Environment {
    const Clock& clock;
    std::function<TimeZone()> zone;  // the system's zone at the moment of asking
    std::filesystem::path scheduleFile;
    PowerBackend& backend;
    PowerCommands& power;
    OnOffTimers& timers;
  };

  explicit HBOnOffSchedulesHelper(Environment environment);
  ~HBOnOffSchedulesHelper();

  // Applies the schedule file and records today's weekday. The failure to read the file, or
  // none; a failed power setting is logged for the server and not returned.
  std::optional<std::string> updateOnOffSchedules();
  // Applies it as a task asked for it: any failure, the power setting's included, is returned.
  std::optional<std::string> applyForTask();
  // The heartbeat's daily application: queued on the helper's thread and not waited for, so
  // the heartbeat never waits on the machine; `done` gets the reading failure there. Nothing is
  // queued while an earlier one has not ended.
  void updateOnOffSchedulesLater(std::function<void(std::optional<std::string>)> done);
  std::string schedulesSetForDay() const;

  // The next on time of the stored schedule, and today's off time; none on any failure.
  std::optional<TimePoint> nextOnDate() const;
  std::optional<TimePoint> scheduleDate() const;
  // Today's off time of a schedule file at `now` in `zone`, read without a helper: playback asks
  // it before the machine's power is set up.
  static std::optional<TimePoint> scheduleDate(const std::filesystem::path& scheduleFile, TimePoint now,
                                               const TimeZone& zone);

  // The stored schedule file: its days, or the reading failure
  // ("noSchedulesFile", "couldNotReadFile", "noSchedulesConfigured", "serializationFailed").
  struct Read {
    std::vector<OnOffScheduleDay> days;
    std::optional<std::string> failure;
  };
  Read readSchedules() const;
  static Read readSchedules(const std::filesystem::path& scheduleFile);

 private:
  struct Outcome {
    std::optional<std::string> readFailure;
    std::optional<std::string> applyFailure;
  };
  Outcome apply();
  Outcome applyOnOwnThread();
  void handleShutdownTimer(const OnOffScheduleDay& today);
  void handleOffTime(OnOffScheduleDay::OffMethod method);
  OnOffScheduleClock scheduleClock() const { return {env_.clock.now(), env_.zone()}; }

  // The timers' way back in, cut when the helper goes.
  struct Liveness {
    std::mutex mutex;
    HBOnOffSchedulesHelper* helper = nullptr;
  };
  static void postUpdate(const std::shared_ptr<Liveness>& liveness);

  // What the player itself booked and so may take back: the machine's wake alarm and a shutdown
  // booked with the login manager. Kept beside the schedule file across restarts, so that the
  // player never clears a booking of somebody else's.
  struct Bookings {
    bool wakeAlarm = false;
    bool shutdown = false;
  };
  std::filesystem::path bookingsFile() const;
  void loadBookings();
  void saveBookings() const;

  Environment env_;
  Bookings bookings_;  // on the helper's own thread
  std::shared_ptr<Liveness> liveness_ = std::make_shared<Liveness>();
  mutable std::mutex dayMutex_;
  std::string schedulesSetForDay_;  // written only on the helper's own thread
  std::atomic<bool> dailyQueued_ = false;
  SerialExecutor thread_{"on-off-schedules"};
  SerialExecutor offJobs_{"power-off-method"};
};

}  // namespace oblanto
