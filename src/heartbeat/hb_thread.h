#pragma once

// The heartbeat thread: one loop, for the life of the player, that sends a signed heartbeat per
// cycle, hands the server's answer to the answer handling, checks for stalled downloads and the
// offline time, applies the day's power schedule and sleeps for the rest of the interval.
// One heartbeat is in flight at a time: a request to send at once only wakes the loop.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/model/clock.h"
#include "heartbeat/heartbeat_ports.h"
#include "heartbeat/heartbeat_task_handler.h"
#include "heartbeat/loop_sleeper.h"
#include "heartbeat/management_request.h"
#include "heartbeat/model/heartbeat_response.h"
#include "heartbeat/model/signed_request.h"
#include "heartbeat/server_move_journal.h"
#include "tasks/model/server_move.h"

namespace oblanto {
class HBCloudMonitoringHelper;
}

namespace oblanto {

class HBSigningHelper;

struct HBThreadEnvironment {
  const Clock& clock;
  LoopSleeper& sleeper;
  HBSigningHelper& signing;
  ManagementTransport& transport;
  MonitoringSection& monitoring;
  HBCloudMonitoringHelper& cloudMonitoring;
  HeartbeatTaskHandler& tasks;
  SystemLogSource& systemLogs;
  HeartbeatPlayback& control;
  VpnControl& vpn;
  OnOffSchedules& onOffSchedules;
  ScreenshotSource& screenshots;
  HeartbeatContentCleanup& content;
  std::chrono::milliseconds jsonTimeout = kJsonRequestTimeout;
  std::chrono::milliseconds multipartTimeout = kMultipartRequestTimeout;
};

class HBThread {
 public:
  explicit HBThread(HBThreadEnvironment env);
  ~HBThread();  // stops the loop
  HBThread(const HBThread&) = delete;
  HBThread& operator=(const HBThread&) = delete;

  // Opens the start-up VPN window, then runs the loop on a thread of its own.
  void start();
  // Ends the loop: cuts its sleep short and cancels the request under way.
  void stop();
  // Ends the current sleep so that the next heartbeat goes now; never nests a heartbeat.
  void requestHeartbeatNow();

  // The loop on the calling thread, until stop().
  void runLoop();
  // One cycle without its sleep; gives the time to sleep.
  std::chrono::milliseconds runCycle();

  void sendHeartBeat();
  // `recordTasks` false: the task states go along but stay due for the regular heartbeat.
  std::optional<HeartbeatBody> getHeartBeatData(bool recordTasks = true);
  void handleSuccessfullHeartbeat(const HeartbeatResponse& result);
  void heartbeatFailed(const std::string& error);
  bool recoverServerPublicKey(const std::optional<std::string>& baseUrl);
  void checkOfflineTime();
  void handleOnOffScheduling();
  // Called on the loop's thread after every verified heartbeat answer; set before the loop runs.
  void setHeartbeatVerifiedHandler(std::function<void()> handler) { heartbeatVerified_ = std::move(handler); }
  void startAndKillVpn(std::chrono::milliseconds delay);
  // The JSON POST of the management-server requests, decoded as a heartbeat answer.
  DecodedAnswer<HeartbeatResponse> requestHeartbeat(const std::string& url, const nlohmann::json& parameters);

  // The server move: one heartbeat to `baseUrl` (its task states stay due for the current
  // server) and the new server's key, held until switchServer(); nothing is stored yet, so the
  // current server is still verified meanwhile. Any thread but the loop's.
  ServerMove testNewServer(const std::string& baseUrl);
  // Puts the server tested last in force: its address and key are recorded together first
  // (ServerMoveJournal), so a kill at any step leaves the old pair or the new one. False when
  // `baseUrl` was not the one tested, or the record could not be written.
  bool switchServer(const std::string& baseUrl);
  // A move a killed player left under way is put in force again; called as the loop starts.
  void resumeServerMove();
  // The key recovery's request, without storing what it brings.
  std::optional<std::string> fetchServerPublicKey(const std::string& baseUrl);
  // Has the loop send a heartbeat now and waits until one built after this call has been
  // handled; false when the loop stopped or `limit` passed first. Never on the loop's thread.
  bool sendHeartbeatAndWait(std::chrono::milliseconds limit);

  // The screenshot task sets the counter to 0 to have the next heartbeat carry a screenshot.
  void setCurrentScreenshotWaitTime(std::int64_t seconds) { currentScreenshotWaitTime_ = seconds; }
  std::int64_t currentScreenshotWaitTime() const { return currentScreenshotWaitTime_; }
  bool lastHeartbeatSucceeded() const { return lastHeartbeatSucceeded_; }
  std::optional<TimePoint> heartbeatOfflineSince() const;
  // The VPN tasks cancel a pending stop of the start-up window before they act themselves.
  void cancelPendingVpnStop();
  std::optional<TimePoint> pendingVpnStop() const;

 private:
  void registerPlayer();
  void unregisterPlayer();
  void addServerPublicKey(const HeartbeatResponse& result);
  void runDueVpnStop();
  // Sleeps `duration`, waking for a due VPN stop; false when the loop is to end.
  bool sleepRest(std::chrono::milliseconds duration);
  std::optional<std::string> screenshotJpeg();
  // Runs one step of the cycle; an exception is logged and the cycle goes on with its next step.
  template <class Step>
  void guarded(const char* step, Step&& run);
  void applyServerPair(const ServerPair& pair);
  void completeServerMove();

  HBThreadEnvironment env_;
  std::atomic<std::int64_t> currentScreenshotWaitTime_{0};
  std::atomic<bool> lastHeartbeatSucceeded_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> placeholderServerNoted_{false};
  mutable std::mutex mutex_;  // guards the two optional dates and the cycle counts below
  std::optional<TimePoint> heartbeatOfflineSince_;
  std::function<void()> heartbeatVerified_;
  std::optional<TimePoint> vpnStopDue_;
  std::uint64_t cyclesStarted_ = 0;
  std::uint64_t cyclesEnded_ = 0;
  std::condition_variable cycleEnded_;
  std::optional<std::pair<std::string, std::string>> testedServer_;  // base URL and key (PEM)
  ServerMoveJournal journal_;
  std::atomic<bool> movePending_{false};
  // The "serverHost" the heartbeat under way was sent to (the loop's thread only).
  std::optional<std::optional<std::string>> beatSentTo_;
  bool untrustedKeyReported_ = false;
  std::thread thread_;
};

}  // namespace oblanto
