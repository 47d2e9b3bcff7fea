/*
 * Builds everything the heartbeat loop needs and runs the loop on one background thread. start()
 * launches that thread, which constructs Parts, publishes it under the service's mutex, opens the
 * start-up VPN window and stays in the loop until stop() ends it. Parts wires its members together
 * by reference, so their declaration order is also their dependency order. Task jobs reach the
 * loop through a shared, mutex-guarded pointer that is cleared when Parts goes.
 */
#include "heartbeat/heartbeat_service.h"

#include "core/files/hb_file_management_helper.h"
#include "core/logging/log.h"
#include "core/model/player_paths.h"
#include "core/settings/settings.h"
#include "heartbeat/content_cleanup_link.h"
#include "heartbeat/hb_signing_helper.h"
#include "heartbeat/hb_thread.h"
#include "heartbeat/model/heartbeat_timing.h"
#include "heartbeat/queued_management_requester.h"
#include "heartbeat/monitoring_section_link.h"
#include "tasks/heartbeat_task_adapter.h"
#include "core/system_logs/system_log_collector.h"
#include "monitoring/hb_monitoring_handler.h"
#include "monitoring/model/hb_cloud_monitoring_helper.h"
#include "tasks/content_cleanup.h"
#include "tasks/hb_task_handler.h"
#include "tasks/player_task_hooks.h"
#include "tasks/server_task_operations.h"

namespace oblanto {
namespace {

// The managed configuration may pin the server's key; then no key from the network is taken.
constexpr const char* kPinnedServerKey = "ServerPublicKey";

std::filesystem::path keyFolder() {
  if (auto folder = HBFileManagementHelper::keyDirectory()) return *folder;
  LOG_ERROR("no key folder; the player key is kept in memory only");
  return configRoot() / "keys";
}

// Each folder gets a path even when the helper has none: with neither an application support
// folder nor a sync folder to be had, sync becomes "sync" under dataRoot(). A fallback path is
// only named here, not created.
ContentCleanup::Folders cleanupFolders() {
  const auto root = HBFileManagementHelper::applicationSupportDirectory();
  ContentCleanup::Folders folders;
  folders.applicationSupport = root.value_or(dataRoot());
  folders.sync = HBFileManagementHelper::directory("sync", root).value_or(folders.applicationSupport / "sync");
  folders.live = HBFileManagementHelper::directory(HBFileManagementHelper::liveFolder, root)
                     .value_or(folders.applicationSupport / "live");
  folders.settings = HBFileManagementHelper::directory(HBFileManagementHelper::settingsFolder, root)
                         .value_or(folders.applicationSupport / "settings");
  return folders;
}

}  // namespace

struct HeartbeatService::Parts {
  explicit Parts(const HeartbeatLinks& links) : links(links) { loop->thread = &thread; }
  ~Parts() {
    // The task jobs outlive the loop (the handler is built before it): they let go of it first.
    thread.stop();
    // Taken only after the loop was told to stop: a hook may hold this mutex while it waits for a
    // heartbeat, and stopping the loop ends that wait. Locking first would hold up the shutdown
    // until the wait's own limit.
    std::lock_guard lock(loop->mutex);
    loop->thread = nullptr;
  }

  // The loop as the task hooks reach it, until it goes.
  struct LoopRef {
    std::mutex mutex;
    HBThread* thread = nullptr;
  };

  const HeartbeatLinks& links;
  // Shared with the hooks, whose copies may outlive Parts; they then find a null thread and leave
  // the loop alone.
  std::shared_ptr<LoopRef> loop = std::make_shared<LoopRef>();
  const Clock& clock = SystemClock::shared();
  ConditionSleeper sleeper;
  HBSigningHelper signing{keyFolder(), settings::managedConfiguration.text(kPinnedServerKey)};
  QtManagementTransport transport;
  HBCloudMonitoringHelper cloudMonitoring{clock};
  HBMonitoringHandler monitoringHandler{clock, cloudMonitoring};
  MonitoringSectionLink monitoring{monitoringHandler};
  QueuedManagementRequester requester{transport, signing, monitoring};
  // Built after the signing helper, which the function receives. Stays null when the links bring
  // no such function, and the task handler is handed that null.
  std::unique_ptr<ContentDownloaderFactory> downloads{links.makeDownloads ? links.makeDownloads(signing) : nullptr};
  HBTaskHandler taskHandler{[this] { sleeper.wake(); }, clock, downloads.get(), [this](HBTaskHandler& handler) {
                              return std::make_unique<ServerTaskOperations>(handler, taskHooks(), requester,
                                                                            cleanupFolders().settings);
                            }};
  HeartbeatTaskAdapter tasks{taskHandler};
  SystemLogLink systemLogs{SystemLogCollector::shared()};
  NullHeartbeatPlayback noPlayback;
  HeartbeatPlayback& control = links.playback ? *links.playback : noPlayback;
  ContentCleanup cleanup{cleanupFolders()};
  ContentCleanupLink content{cleanup, taskHandler, [this] { control.reload(); }};
  NullVpnControl vpn;
  NullOnOffSchedules onOffSchedules;
  NullScreenshotSource screenshots;
  // Declared last, so that it is built after the parts it refers to and destroyed before them.
  HBThread thread{HBThreadEnvironment{clock, sleeper, signing, transport, monitoring, cloudMonitoring, tasks, systemLogs,
                                control, vpn, onOffSchedules, screenshots, content}};

  // The player's hooks with what the task operations may ask of the heartbeat itself.
  PlayerTaskHooks taskHooks() {
    PlayerTaskHooks hooks = links.playerHooks;
    hooks.addMonitoringSession = [this](const std::string& taskId, double untilSeconds, bool screenshots, double frequency) {
      // The end comes as seconds since the clock's epoch, fractions included; the cast cuts it to
      // TimePoint's own tick.
      const auto until = TimePoint{std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(untilSeconds))};
      cloudMonitoring.addSession({taskId, until, screenshots, frequency});
    };
    hooks.removeMonitoringSessions = [this](const std::string& taskId) { cloudMonitoring.removeSessions(taskId); };
    hooks.screenshotWithNextHeartbeat = [loop = loop] {
      std::lock_guard lock(loop->mutex);
      if (loop->thread) loop->thread->setCurrentScreenshotWaitTime(0);
    };
    // Both run on the task operations' own worker: the loop waits for the task actor, so
    // neither may run there.
    hooks.testNewServer = [loop = loop](const std::string& baseUrl) {
      // Held for the whole test, so that Parts cannot go while the loop object is in use.
      std::lock_guard lock(loop->mutex);
      if (!loop->thread) return ServerMove::notReachable;
      return loop->thread->testNewServer(baseUrl);
    };
    hooks.sendHeartbeatAndWait = [loop = loop] {
      std::lock_guard lock(loop->mutex);
      if (!loop->thread) return;
      // A beat already under way has to end before the awaited one can go, hence a limit above
      // either request timeout. A miss is only logged: the hook returns nothing, so its caller
      // cannot tell.
      if (!loop->thread->sendHeartbeatAndWait(kJsonRequestTimeout + kMultipartRequestTimeout + std::chrono::seconds(5)))
        LOG_WARNING("the heartbeat to the old server did not go out before the server move");
    };
    return hooks;
  }
};

HeartbeatService::HeartbeatService(HeartbeatLinks links) : links_(std::move(links)) {}

HeartbeatService::~HeartbeatService() { stop(); }

void HeartbeatService::start() {
  if (runner_.joinable()) return;
  runner_ = std::thread([this] {
    auto parts = std::make_unique<Parts>(links_);
    {
      // The parts are built before the lock is taken, so thread() answers null during a slow first
      // start instead of blocking. If stop() came meanwhile, they are dropped and the loop never
      // runs.
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      parts_ = std::move(parts);
    }
    parts_->thread.startAndKillVpn(kStartupVpnWindow);
    parts_->thread.runLoop();
  });
}

void HeartbeatService::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (parts_) parts_->thread.stop();
  }
  // Joined with the mutex released: the runner needs it to publish its parts, so waiting under the
  // lock could deadlock.
  if (runner_.joinable()) runner_.join();
}

HBThread* HeartbeatService::thread() {
  // The pointer stays valid after stop(), as published parts are only freed with the service.
  std::lock_guard lock(mutex_);
  return parts_ ? &parts_->thread : nullptr;
}

}  // namespace oblanto
