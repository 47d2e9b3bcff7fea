/*
 * Stands in for the application and platform services in tests, so that a test can drive start-up
 * and event handling without real devices. The two recording fakes append to a Journal the test
 * owns, and since both can share one vector it shows the order of calls across them. The other
 * fakes answer queries from public fields that the test sets, and keep the callbacks handed to
 * them in public fields. No event fires by itself: the test calls the stored callback when it
 * wants one.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/playback_control.h"
#include "app/startup_services.h"
#include "base/logging/cloud_log.h"
#include "platform/crash_reporter.h"
#include "platform/display_services.h"
#include "platform/login_item.h"
#include "platform/network_path_monitor.h"
#include "platform/push_notifications.h"
#include "platform/screen_saver.h"
#include "platform/sleep_wake_monitor.h"
#include "platform/window_keeper.h"
#include "platform/window_list.h"

namespace oblanto::testing {

// One list of what happened, in order, shared by the recording fakes.
using Journal = std::vector<std::string>;

// The names of the triggers the application sets.
inline std::string triggerName(TriggerKind trigger) {
  switch (trigger) {
    case TriggerKind::NONE: return "NONE";
    case TriggerKind::STOP_BY_SLEEP: return "STOP_BY_SLEEP";
    case TriggerKind::WAKE_UP_FROM_SLEEP: return "WAKE_UP_FROM_SLEEP";
    case TriggerKind::KEYBOARD_LEFT_ARROW: return "KEYBOARD_LEFT_ARROW";
    case TriggerKind::KEYBOARD_RIGHT_ARROW: return "KEYBOARD_RIGHT_ARROW";
    // A trigger without a case still leaves a readable entry: one with the value 99 becomes "other
    // 99", so a failed journal comparison shows which value arrived.
    default: return "other " + std::to_string(static_cast<int>(trigger));
  }
}

// Holds the journal by reference, so the journal must outlive it. The two queries and
// setWindowKeeper leave no entry, so expected journals must not list them.
class RecordingControl final : public PlaybackControl {
 public:
  explicit RecordingControl(Journal& journal) : journal_(journal) {}
  void setTrigger(TriggerKind trigger) override { note("trigger " + triggerName(trigger)); }
  void resetStateForWake() override { note("resetStateForWake"); }
  void play() override { note("play"); }
  void stop() override { note("stop"); }
  void retryConnection() override { note("retryConnection"); }
  bool hasBackgroundControl() const override { return background; }
  // The "background " prefix keeps these entries apart from the plain ones: play() gives "control:
  // play", this gives "control: background play".
  void backgroundPlay() override { note("background play"); }
  void backgroundStop() override { note("background stop"); }
  void backgroundRetryConnection() override { note("background retryConnection"); }
  void startTouchTimeoutTimer() override { note("startTouchTimeoutTimer"); }
  void playPreviousSlide() override { note("playPreviousSlide"); }
  bool playNextFromMainSlide() override {
    note("playNextFromMainSlide");
    return true;
  }
  bool advertisingAppsEmpty() const override { return appsEmpty; }
  void loadAdvertisingSettings() override { note("loadAdvertisingSettings"); }
  void restartSyncSocket() override { note("restartSyncSocket"); }
  void setWindowKeeper(WindowKeeper& k) override { keeper = &k; }

  bool background = false;
  bool appsEmpty = true;
  // Not owned, and null until setWindowKeeper is called; the keeper must still be alive when a
  // test goes through this pointer.
  WindowKeeper* keeper = nullptr;

 private:
  void note(std::string what) { journal_.push_back("control: " + what); }
  Journal& journal_;
};

class RecordingServices final : public StartupServices {
 public:
  explicit RecordingServices(Journal& journal) : journal_(journal) {}
  void startHeartbeatThread() override { note("HBThread"); }
  // With heartbeatRunning false the batch is refused and not stored. Otherwise it is kept whole:
  // calls with two tasks and then one leave two entries, of sizes 2 and 1. Neither outcome reaches
  // the journal.
  bool handleNotifiedTasks(std::vector<nlohmann::json> tasks) override {
    if (!heartbeatRunning) return false;
    notifiedTasks.push_back(std::move(tasks));
    return true;
  }
  void createWebService(int port, PlaybackControl&) override { note("WebService " + std::to_string(port)); }
  void startWebServer() override { note("WebService startServer"); }
  void createBonjourService(PlaybackControl&) override {
    // Set here so that hasBonjourService() turns true after creation. stopBonjourServer() leaves
    // it set, so the flag tells that the service exists, not that it is running.
    bonjour = true;
    note("BonjourService");
  }
  bool hasBonjourService() const override { return bonjour; }
  void stopBonjourServer() override { note("stopBonjourServer"); }
  void configureAndStartBonjourServer() override { note("configureAndStartBonjourServer"); }
  void createSerialInput(PlaybackControl&) override { note("SerialInput"); }
  void createRFIDReader(PlaybackControl&) override { note("RFIDReader"); }
  void loadDisplayArrangement() override { note("loadArrangement"); }
  void clearFlingoOnPeers() override { note("clearFlingo"); }
  // Stored without being run or journaled. Until this is called receiverCheck is empty, and
  // calling an empty std::function throws std::bad_function_call.
  void setReceiverCheck(std::function<void()> recheck) override { receiverCheck = std::move(recheck); }

  bool bonjour = false;
  std::function<void()> receiverCheck;
  // Independent of startHeartbeatThread(), which only journals; a test clears it to exercise the
  // refusal in handleNotifiedTasks().
  bool heartbeatRunning = true;
  std::vector<std::vector<nlohmann::json>> notifiedTasks;  // each notification's tasks as handed over

 private:
  void note(std::string what) { journal_.push_back("services: " + what); }
  Journal& journal_;
};

// Keeps what start-up told the crash reporter.
class RecordingCrashReporter final : public CrashReporter {
 public:
  void setAnalyticsCollectionEnabled(bool enabled) override { analytics = enabled; }
  void setUserId(const std::string& id) override { userId = id; }
  void setCustomValue(const std::string& key, const std::string& value) override {
    // Values under other keys are dropped, and a repeated "serial" overwrites the earlier one.
    if (key == "serial") serial = value;
  }
  void setCrashCollectionEnabled(bool enabled) override { crashes = enabled; }
  void startReporting() override { ++reportingStarts; }

  bool analytics = false;
  bool crashes = false;
  std::string userId;
  std::string serial;
  // A count rather than a flag, so a second start shows up as 2.
  int reportingStarts = 0;
};

// Changing list does not notify anyone; to imitate a display change, edit list first and then call
// handler, so that code reading screens() from the handler sees the new layout.
class FakeDisplays final : public DisplayServices {
 public:
  std::vector<ScreenRect> screens() const override { return list; }
  void setChangeHandler(ChangeHandler h) override { handler = std::move(h); }
  std::vector<ScreenRect> list{{0, 0, 1920, 1080}};
  ChangeHandler handler;
};

// start() reports no initial path, so the code under test knows nothing of the network until the
// test calls update.
class FakeNetwork final : public NetworkPathMonitor {
 public:
  void start(std::function<void(const NetworkPath&)> u) override { update = std::move(u); }
  std::function<void(const NetworkPath&)> update;
};

class FakeSleepWake final : public SleepWakeMonitor {
 public:
  void start(std::function<void()> s, std::function<void()> w) override {
    willSleep = std::move(s);
    didWake = std::move(w);
  }
  std::function<void()> willSleep;
  std::function<void()> didWake;
};

class FakeWindowList final : public WindowList {
 public:
  std::optional<std::vector<OnScreenWindow>> onScreenWindows() override {
    ++asked;
    return windows;
  }
  // Starts as an empty list, meaning an answer with no windows; set it to std::nullopt to return
  // no list at all.
  std::optional<std::vector<OnScreenWindow>> windows = std::vector<OnScreenWindow>{};
  int asked = 0;
};

class FakeLoginItem final : public LoginItem {
 public:
  bool isEnabled() const override { return enabled; }
  // Writes error only on failure, and leaves enabled as it was even on success.
  bool unregister(std::string& error) override {
    if (!succeeds) error = "not allowed";
    return succeeds;
  }
  bool enabled = false;
  bool succeeds = true;
};

class FakeScreenSaver final : public ScreenSaver {
 public:
  // A flag, not a counter: one resume() undoes any number of suspends.
  void suspend() override { suspended = true; }
  void resume() override { suspended = false; }
  bool isSuspended() const override { return suspended; }
  bool suspended = false;
};

class CountingPush final : public PushNotifications {
 public:
  void registerForRemoteNotifications(RemoteNotificationReceiver& r) override {
    ++registrations;
    receiver = &r;
  }
  int registrations = 0;
  RemoteNotificationReceiver* receiver = nullptr;
};

// Collects the cloud-log reports while it lives.
class CloudReports {
 public:
  CloudReports() {
    setCloudLogHandler([this](CloudLogReport r) { reports.push_back(std::move(r)); });
  }
  // The handler's lambda captures this, so it must be removed before reports is destroyed, or a
  // later report would write into a dead object.
  ~CloudReports() { setCloudLogHandler(nullptr); }
  int count(const std::string& message) const {
    int n = 0;
    for (const auto& r : reports) n += r.message == message ? 1 : 0;
    return n;
  }
  std::vector<CloudLogReport> reports;
};

}  // namespace oblanto::testing
