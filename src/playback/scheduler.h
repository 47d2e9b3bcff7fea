#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "playback/model/play_node.h"
#include "playback/model/schedule_type.h"
#include "playback/playback_timers.h"

namespace oblanto {

class PlayControl;

// The running-schedule decision over the schedules of the loaded playlists, with one boundary
// timer that takes the decision again when a window opens or closes (at most a minute apart).
class Scheduler final : public QObject {
  Q_OBJECT

 public:
  explicit Scheduler(PlayControl& control, QObject* parent = nullptr);
  ~Scheduler() override;

  // Appends the schedules of the root's "schedules.xml".
  void loadSchedules(const std::shared_ptr<const PlayNode>& playlist);
  // The same from the playlist's schedules file read before (off the main thread).
  void loadSchedules(const std::shared_ptr<const PlayNode>& playlist, SchedulesFile file);

  // Runs the decision now and plays the choice (a winner that differs from what plays starts).
  void checkSchedules();
  std::optional<TimePoint> nextStartDate() const;
  bool hasActiveSchedules() const;

  const std::vector<ScheduleType>& schedules() const { return schedules_; }
  std::optional<std::size_t> runningSchedule() const { return running_; }
  const ScheduleType* running() const { return running_ ? &schedules_[*running_] : nullptr; }
  std::optional<TimePoint> boundary() const;

 signals:
  void scheduleChanged();

 private:
  void decide(bool forced);
  bool playable(std::size_t index);
  const PlayNode* element(std::size_t index) const;
  void noWinner(bool forced);
  void idleCheck(bool hasWinner);
  void arm(TimePoint at);
  void onBoundary();

  PlayControl& control_;
  std::vector<ScheduleType> schedules_;
  std::vector<std::shared_ptr<const PlayNode>> roots_;  // the playlist of each schedule
  std::set<std::size_t> warned_;
  std::optional<std::size_t> running_;
  std::optional<std::size_t> lastDecision_;
  bool decided_ = false;
  std::optional<PlaybackTimers::Id> timer_;
};

}  // namespace oblanto
