#pragma once

#include <QObject>

#include <functional>
#include <optional>

#include "playback/pausable_timer.h"
#include "playback/playback_component.h"
#include "playback/sync_controller.h"

namespace oblanto {

// The timing and visibility of one component on a shown slide: it shows the component after its
// delay and hides and stops it after its duration.
class ViewState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hidden READ hidden NOTIFY hiddenChanged)
  Q_PROPERTY(bool delayed READ delayed NOTIFY delayedChanged)
  Q_PROPERTY(bool error READ error NOTIFY errorChanged)

 public:
  ViewState(PlaybackComponent& model, PlaybackTimers& timers, double slideDuration, QObject* parent = nullptr);
  ~ViewState() override;

  bool hidden() const { return hidden_; }
  bool delayed() const { return delayed_; }
  bool error() const { return error_; }
  void setHidden(bool v);
  void setError(bool v);

  // How long the component plays: its own absolute duration, else the slide's minus its delay;
  // none on an infinite slide.
  std::optional<double> duration() const { return duration_; }

  // The slide came on screen / left.
  void appear();
  void disappear();
  void pauseTimers();
  void resumeTimers();
  // The component stopped: neither its delayed showing nor its end comes any more.
  void stopTimers();

  // The sync master of the moment (none on a slave or without sync): a component with a sync id
  // announces its delayed start and its end to it half a second ahead.
  void setSyncMaster(std::function<SyncController*()> master) { syncMaster_ = std::move(master); }
  // The start and end announcements waiting to be sent, in the order they are due.
  std::vector<SyncTask> pendingSyncTasks() const;
  // A slave follows the master's timing instead of its own: the end no longer comes by itself,
  // and the showing and the end come when the master says so.
  void cancelChangeTimer();
  void showNow();
  void finishNow();

 signals:
  void hiddenChanged();
  void delayedChanged();
  void errorChanged();

 private:
  void show();
  void finish();

  PlaybackComponent& model_;
  PlaybackTimers& timers_;
  bool hidden_ = false;
  bool delayed_ = false;
  bool error_ = false;
  std::optional<double> duration_;
  std::unique_ptr<PausableTimer> showTimer_;
  std::unique_ptr<PausableTimer> changeTimer_;
  // Announcements of the start and the end to the group, each sent half a second ahead.
  struct Announcement {
    SyncTask task;
    std::unique_ptr<PausableTimer> timer;
  };
  void announce(SyncTaskAction action, double secondsAhead);
  std::function<SyncController*()> syncMaster_;
  std::optional<Announcement> startAnnouncement_, endAnnouncement_;
};

}  // namespace oblanto
