#pragma once

// The player's heartbeat with everything it needs, built once at start-up: the player key in the
// key folder, the request sender, the monitoring section, the task handler and the content
// clean-up. Services without an implementation on this player are their Null variants.

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "heartbeat/heartbeat_ports.h"
#include "tasks/content_downloader.h"
#include "tasks/player_task_hooks.h"

namespace oblanto {

class HBSigningHelper;
class HBThread;

// What the running player hands its heartbeat. Each part may be left empty: then its Null
// variant logs what it would do. Everything given must outlive the service.
struct HeartbeatLinks {
  // Makes the task handler's content downloads; called once on the heartbeat's own thread, when
  // the player key exists (the downloads sign their requests with it).
  std::function<std::unique_ptr<ContentDownloaderFactory>(const HBSigningHelper& signer)> makeDownloads;
  // The player's task hooks; the heartbeat adds its own (monitoring, screenshots, server move).
  PlayerTaskHooks playerHooks;
  // Registration and content reload. Called on the heartbeat thread: must not wait for it.
  HeartbeatPlayback* playback = nullptr;
};

class HeartbeatService {
 public:
  explicit HeartbeatService(HeartbeatLinks links = {});
  ~HeartbeatService();  // stops the loop
  HeartbeatService(const HeartbeatService&) = delete;
  HeartbeatService& operator=(const HeartbeatService&) = delete;

  // Builds the parts (the first start makes the player key, which takes a while) and runs the
  // loop, both on a thread of the heartbeat's own; returns at once.
  void start();
  void stop();
  // None until the parts are built.
  HBThread* thread();

 private:
  struct Parts;
  HeartbeatLinks links_;
  std::mutex mutex_;
  bool stopped_ = false;
  std::unique_ptr<Parts> parts_;
  std::thread runner_;
};

}  // namespace oblanto
