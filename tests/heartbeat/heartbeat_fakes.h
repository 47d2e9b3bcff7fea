/*
 * Lets a test run the heartbeat loop without real waiting or network, through fakes that record
 * calls and return what their public fields dictate. Given one shared clock, the pieces interlock:
 * the sleeper and the transport advance it, while the monitoring and on/off fakes read it, so
 * timestamps and weekdays follow the simulated time. A test fills the fields and callbacks first,
 * lets the loop run until the sleeper reports stopped, then inspects the records. Only the sleeper
 * and the log collector lock; the other fakes expect no concurrent access.
 */
#pragma once

// Recording stand-ins for everything the heartbeat thread calls, and a sleeper that moves a
// manual clock instead of waiting.

#include <QImage>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "base/logging/cloud_log.h"
#include "base/model/clock.h"
#include "base/model/date_helpers.h"
#include "heartbeat/heartbeat_ports.h"
#include "heartbeat/heartbeat_task_handler.h"
#include "heartbeat/loop_sleeper.h"
#include "heartbeat/management_request.h"

namespace oblanto::fakes {

// Lets `maxSleeps` sleeps pass (moving the clock), then ends the loop at the next one.
class ClockSleeper final : public LoopSleeper {
 public:
  ClockSleeper(ManualClock& clock, int maxSleeps) : clock_(clock), left_(maxSleeps) {}
  WakeReason sleepFor(std::chrono::milliseconds d) override {
    std::lock_guard lock(mutex_);
    sleeps.push_back(d);
    // The call is recorded before this check, so the final, refused sleep also appears in sleeps.
    // With maxSleeps 2, left_ goes 2, 1, 0 and the third call returns stopped, leaving three
    // entries. Stop takes precedence over a pending wake.
    if (stopped_ || left_-- <= 0) return WakeReason::stopped;
    // A wake that arrives between sleeps is kept for the next one. Several wakes merge into one,
    // and a woken sleep uses up one of the allowed sleeps without moving the clock.
    if (woken_) {
      woken_ = false;
      return WakeReason::woken;
    }
    clock_.advance(d);
    return WakeReason::elapsed;
  }
  void wake() override {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  void stop() override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  std::vector<std::chrono::milliseconds> sleeps;

 private:
  // Held by reference, so the clock must outlive the sleeper.
  ManualClock& clock_;
  std::mutex mutex_;
  int left_;
  bool woken_ = false;
  bool stopped_ = false;
};

struct SentRequest {
  std::string url;
  nlohmann::json body;  // the JSON body, or the multipart fields as an object
  bool multipart = false;
  std::string fileName;
  // Only the size of the image is kept, not its bytes.
  std::size_t jpegBytes = 0;
};

// Answers from a script; each request may move the clock (the time the request takes).
class ScriptedTransport final : public ManagementTransport {
 public:
  using Answer = std::function<RequestResult(const SentRequest&)>;
  explicit ScriptedTransport(ManualClock& clock) : clock_(clock) {}

  RequestResult postJson(const std::string& url, const nlohmann::json& parameters, std::chrono::milliseconds) override {
    return answer({url, parameters, false, {}, 0});
  }
  RequestResult postMultipart(const std::string& url, const SignedBody& fields, const std::string& jpeg,
                              const std::string& fileName, std::chrono::milliseconds) override {
    return answer({url, toJson(fields), true, fileName, jpeg.size()});
  }
  void cancelAll() override {}

  std::vector<SentRequest> sent;
  std::deque<Answer> script;  // consumed in order; then `fallback`
  Answer fallback = [](const SentRequest&) { return RequestResult{std::string("no answer scripted"), {}, {}}; };
  std::chrono::milliseconds takes{0};
  // maxInFlight stays at 1 as long as each request finishes before the next begins.
  int inFlight = 0, maxInFlight = 0;

 private:
  RequestResult answer(SentRequest request) {
    ++inFlight;
    maxInFlight = std::max(maxInFlight, inFlight);
    sent.push_back(request);
    // The clock moves before the answer runs, so the answer sees the finish time and a caller
    // timing the request on this clock measures `takes`.
    clock_.advance(takes);
    Answer a = fallback;
    if (!script.empty()) {
      a = script.front();
      // Removed before it is called, so an answer can safely append further answers to the script.
      script.pop_front();
    }
    RequestResult r = a(sent.back());
    --inFlight;
    return r;
  }
  ManualClock& clock_;
};

class FakeMonitoring final : public MonitoringSection {
 public:
  explicit FakeMonitoring(const Clock& clock) : clock_(clock) {}
  nlohmann::json getPayload() override {
    // The time is stamped on a copy, so timenow never ends up in store.
    nlohmann::json copy = store;
    copy["timenow"] = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
    return copy;
  }
  void resetChangedValues() override {
    ++resets;
    nlohmann::json kept = nlohmann::json::object();
    // These two keys survive the reset; everything else is dropped. A store holding volume,
    // last_heartbeat_size and last_heartbeat_latency keeps just the last two.
    for (const char* key : {"last_heartbeat_size", "last_heartbeat_latency"})
      if (store.contains(key)) kept[key] = store[key];
    store = kept;
  }
  void recordHeartbeat(std::int64_t size, double latency) override {
    store["last_heartbeat_size"] = size;
    store["last_heartbeat_latency"] = latency;
  }
  bool deltaMode() const override { return delta; }
  void setDeltaMode(bool on) override { delta = on; }
  std::string getSerialNumber() override { return "SER-1"; }
  std::string getServerHost() override { return host; }

  nlohmann::json store = nlohmann::json::object();
  bool delta = false;
  int resets = 0;
  std::string host = "https://mgmt.invalid";

 private:
  const Clock& clock_;
};

class FakeTasks final : public HeartbeatTaskHandler {
 public:
  nlohmann::json changedTasksForHeartbeat() override { return pending; }
  nlohmann::json peekChangedTasks() override { return pending; }
  // Neither getter clears pending, so the same tasks are offered again until this call empties
  // them.
  void confirmTasksSent() override {
    ++confirms;
    pending = nlohmann::json::object();
  }
  void handleTasks(const std::vector<nlohmann::json>& tasks, bool fromHeartbeat) override {
    handed.push_back(tasks);
    // A false flag fails the test without stopping it, so onTasks still runs.
    EXPECT_TRUE(fromHeartbeat);
    if (onTasks) onTasks();
  }
  void checkStuckDownloads() override { ++stuckChecks; }

  nlohmann::json pending = nlohmann::json::object();
  std::vector<std::vector<nlohmann::json>> handed;
  // Runs after the tasks are recorded, letting a test act in the middle of a heartbeat.
  std::function<void()> onTasks;
  int confirms = 0, stuckChecks = 0;
};

class FakeLogs final : public SystemLogSource {
 public:
  std::optional<nlohmann::json> getLogsToBeSentViaHeartbeat() override { return queued; }
  void cleanUpLogs() override { ++cleanUps; }
  void saveUnsentLogs() override { ++saves; }
  // Stays queued after being read and after cleanUpLogs, until the test changes it.
  std::optional<nlohmann::json> queued;
  int cleanUps = 0, saves = 0;
};

class FakePlayback final : public HeartbeatPlayback {
 public:
  void setRegistered(bool r) override { published.push_back(r); }
  void reload() override { ++reloads; }
  void loadAdSchedulers() override { ++adReloads; }
  // Keeps each published value in order, so repeated values show up too.
  std::vector<bool> published;
  int reloads = 0, adReloads = 0;
};

class FakeVpn final : public VpnControl {
 public:
  std::optional<std::string> startVpn() override {
    ++starts;
    // The attempt is counted even when an error is returned.
    return startError;
  }
  std::optional<std::string> stopVpn() override {
    ++stops;
    return std::nullopt;
  }
  int starts = 0, stops = 0;
  std::optional<std::string> startError;
};

class FakeOnOff final : public OnOffSchedules {
 public:
  explicit FakeOnOff(const Clock& clock) : clock_(clock) {}
  std::optional<std::string> updateOnOffSchedules() override {
    ++updates;
    // The day is stored even when error is set, and stays empty until the first update. Moving the
    // clock past midnight doesn't change it until the next update.
    day = weekdayName(clock_.now());
    return error;
  }
  std::string schedulesSetForDay() const override { return day; }
  std::string day;
  int updates = 0;
  std::optional<std::string> error;

 private:
  const Clock& clock_;
};

class FakeScreens final : public ScreenshotSource {
 public:
  std::optional<QImage> takeScreenshot() override {
    ++taken;
    if (!available) return std::nullopt;
    QImage image(1920, 1080, QImage::Format_RGB32);
    // A newly built QImage has uninitialised pixels, so filling it makes the picture the same each
    // time.
    image.fill(Qt::darkCyan);
    return image;
  }
  bool available = true;
  int taken = 0;
};

class FakeContent final : public HeartbeatContentCleanup {
 public:
  bool readDisplayGroup(const HeartbeatPayload& payload) override {
    ++displayGroups;
    // Missing groups and groups equal to the stored ones both count as no change. Starting from an
    // empty store, {a} returns true, {a} again returns false, and an empty list at the very start
    // also returns false.
    if (!payload.displaygroups || *payload.displaygroups == storedDisplayGroups) return false;
    storedDisplayGroups = *payload.displaygroups;
    return true;
  }
  void cleanContentRootDirectoryAndSubdirectories(const HeartbeatPayload&) override {
    ++cleanUps;
    if (onCleanUp) onCleanUp();
  }
  int displayGroups = 0, cleanUps = 0;
  std::vector<std::string> storedDisplayGroups;
  std::function<void()> onCleanUp;
};

// Collects cloud-log reports for the life of the object.
class CloudLogs {
 public:
  CloudLogs() {
    // The handler captures this, so the destructor has to unregister it. It sets nullptr rather
    // than an earlier handler, so keep one collector alive at a time.
    setCloudLogHandler([this](CloudLogReport r) {
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(r));
    });
  }
  ~CloudLogs() { setCloudLogHandler(nullptr); }
  std::vector<CloudLogReport> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  int count(const std::string& prefix) {
    int n = 0;
    // Works on the copy made by reports(), which takes the lock itself; holding mutex_ here would
    // deadlock.
    for (const auto& r : reports())
      if (r.message.rfind(prefix, 0) == 0) ++n;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<CloudLogReport> reports_;
};

}  // namespace oblanto::fakes
