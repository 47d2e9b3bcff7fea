#pragma once

#include <QPointer>

#include <memory>

#include "app/main_thread_gate.h"
#include "content/download_hooks.h"
#include "heartbeat/heartbeat_ports.h"
#include "heartbeat/heartbeat_service.h"
#include "tasks/player_task_hooks.h"

namespace oblanto {

class MainPlayControl;
class SystemAudio;
class VolumeState;

// The running player's answers to the heartbeat, the server tasks and the content downloads.
// Those call from their own threads; every call into playback hops onto the main thread through
// a gate that closes when the application is about to quit, so no worker is left waiting for a
// main thread that is busy joining it. Made on the main thread; it must outlive the heartbeat.
class PlayerCallbacks final : public HeartbeatPlayback {
 public:
  explicit PlayerCallbacks(MainPlayControl& control);
  PlayerCallbacks(MainPlayControl& control, SystemAudio& audio);
  ~PlayerCallbacks() override;

  // The hooks, the playback and the content downloads for the heartbeat service.
  HeartbeatLinks heartbeatLinks();
  PlayerTaskHooks taskHooks();

  // HeartbeatPlayback (on the heartbeat thread: queued, never awaited)
  void setRegistered(bool registered) override;
  void reload() override;
  void loadAdSchedulers() override;
  // What the content downloads call (also after these callbacks are gone: a cycle may still run).
  std::shared_ptr<ContentReloader> reloader();
  std::shared_ptr<DownloadProgressDisplay> progressDisplay();

  VolumeState& volume() { return *volume_; }
  // Releases every waiting caller; later calls into playback do nothing.
  void close() { gate_->close(); }

 private:
  class ContentOnScreen;

  std::shared_ptr<MainThreadGate> gate_;
  QPointer<MainPlayControl> control_;
  std::shared_ptr<ContentOnScreen> content_;
  SystemAudio& audio_;
  std::unique_ptr<VolumeState> volume_;
};

}  // namespace oblanto
