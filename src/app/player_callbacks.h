#pragma once

#include <QPointer>

#include <chrono>
#include <functional>
#include <utility>
#include <memory>
#include <string>

#include "base/model/clock.h"
#include "content/download_hooks.h"
#include "core/main_thread_gate.h"
#include "heartbeat/heartbeat_ports.h"
#include "monitoring/monitoring_player_view.h"
#include "tasks/player_task_hooks.h"

namespace oblanto {

class HBTaskHandler;
class MainPlayControl;
class UpdateAppContentTask;
class VolumeState;

// The running player's answers to the heartbeat, the server tasks and the content downloads.
// Those call from their own threads; every call into playback hops onto the main thread through
// a gate that closes when the application is about to quit, so no worker is left waiting for a
// main thread that is busy joining it. Made on the main thread; it must outlive the heartbeat.
class PlayerCallbacks final : public HeartbeatPlayback {
 public:
  // `volume` is the player's one volume level, the one `control` plays at.
  PlayerCallbacks(MainPlayControl& control, VolumeState& volume);
  ~PlayerCallbacks() override;

  // ---- for the task operations: each waits for the main thread ----
  // A group by id (or by name), else a shown component with that id; an RFID text goes through
  // the control's own RFID lookup. True when something plays.
  bool play(PlayerTaskHooks::PlayBy by, const std::string& key);
  void setTrigger(const std::string& text);  // "CLOUD_PLAY", "CLOUD_STOP", "NONE"
  void stopPlayback();                        // also the background control
  void setInfobarVisible(bool visible);
  // Also stores the setting and closes an open menu.
  void setOnScreenMenuEnabled(bool enabled);
  bool hasContent();
  void activateScheduler();
  // The next start of an active content schedule; none without a scheduler or schedule.
  std::optional<TimePoint> nextContentStart();
  // `x` and `y` are fractions of the content area; the component there takes the click.
  void inputEvent(double x, double y);
  // The size of the content area in points (main thread); none: no click lands anywhere.
  void setContentSize(std::function<std::pair<double, double>()> size) { contentSize_ = std::move(size); }
  void setPlayerVolume(float level, std::chrono::duration<double> fade);
  // Hands the server task's content update to the installed app of that name; false without one.
  bool startAppContentDownload(const std::string& appName, const UpdateAppContentTask& task, HBTaskHandler& handler);
  // ---- queued on the main thread, not awaited ----
  void loadAdvertisingSettings();
  void updateMustacheData();
  void restartSync();
  void refreshPlayerWindow();

  // HeartbeatPlayback (on the heartbeat thread: queued, never awaited)
  void setRegistered(bool registered) override;
  void reload() override;
  void loadAdSchedulers() override;

  // What the content downloads call (also after these callbacks are gone: a cycle may still run).
  std::shared_ptr<ContentReloader> reloader();
  std::shared_ptr<DownloadProgressDisplay> progressDisplay();

  VolumeState& volume() { return volume_; }
  // What the monitoring reads of the player, through the same gate.
  MonitoringPlayerView& monitoringView() { return *monitoringView_; }
  // Releases every waiting caller; later calls into playback do nothing.
  void close() { gate_->close(); }

 private:
  class ContentOnScreen;

  std::shared_ptr<MainThreadGate> gate_;
  QPointer<MainPlayControl> control_;
  std::function<std::pair<double, double>()> contentSize_;
  std::shared_ptr<ContentOnScreen> content_;
  VolumeState& volume_;
  std::unique_ptr<MonitoringPlayerView> monitoringView_;
};

}  // namespace oblanto
