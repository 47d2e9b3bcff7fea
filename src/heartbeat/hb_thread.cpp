/*
 * Runs a player's heartbeat: one thread posts the player's state to its management server, checks
 * the signature of the answer, acts on the payload, then does housekeeping and sleeps out the
 * interval. Each beat ends in handleSuccessfullHeartbeat or heartbeatFailed, and no payload is
 * applied before its signature verifies. A server move takes two calls in order: testNewServer
 * holds the tested address and key, switchServer uses them up, and a verified answer from the new
 * address closes the journal. The mutex covers the cycle counters, the tested server, the start of
 * an outage and the due time of the VPN stop, as callers on other threads share these with the
 * loop.
 */
#include "heartbeat/hb_thread.h"

#include <QImage>

#include <cmath>

#include "base/encoding.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/model/date_helpers.h"
#include "base/settings/settings.h"
#include "core/identity/server_host.h"
#include "core/image/jpeg_encoding.h"
#include "heartbeat/hb_signing_helper.h"
#include "heartbeat/model/heartbeat_timing.h"
#include "monitoring/model/hb_cloud_monitoring_helper.h"

namespace oblanto {
namespace {

constexpr const char* kUnregisteredError = "HEARTBEAT_PLAYER_UNREGISTERED";

std::int64_t toMillis(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

// The journal path is taken from env_, not from the moved-from parameter, so env_ must stay
// declared before journal_. Without a key folder the path is empty, which switchServer and
// resumeServerMove read as "no journal".
HBThread::HBThread(HBThreadEnvironment env)
    : env_(std::move(env)),
      journal_(env_.signing.keyFolder() ? *env_.signing.keyFolder() / "serverMove.json" : std::filesystem::path()) {
  LOG_VERBOSE("initiating heartbeat...");
}

// A std::thread destroyed while joinable terminates the process, hence the stop here; after an
// earlier stop() there is nothing left to join.
HBThread::~HBThread() { stop(); }

void HBThread::start() {
  startAndKillVpn(kStartupVpnWindow);
  thread_ = std::thread([this] { runLoop(); });
}

// The order matters: the flag is set first, so that the loop finds it once the sleeper or a
// cancelled transfer lets it go.
void HBThread::stop() {
  {
    // Set under the lock: otherwise a caller of sendHeartbeatAndWait could test the flag, miss the
    // notification and sleep on to its limit.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    cycleEnded_.notify_all();
  }
  env_.sleeper.stop();
  env_.transport.cancelAll();
  // A call that comes from the loop thread itself must not join, since a thread cannot wait for
  // its own end; the loop then leaves by the flag.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void HBThread::requestHeartbeatNow() { env_.sleeper.wake(); }

// An unfinished move is applied before the first beat, so that this beat already goes to the new
// server.
void HBThread::runLoop() {
  guarded("resuming the server move", [this] { resumeServerMove(); });
  while (!stopping_) {
    const auto rest = runCycle();
    if (stopping_ || !sleepRest(rest)) break;
  }
}

// An exception leaving the thread function would terminate the process. Caught per step, it costs
// that step only and the later steps of the cycle still run.
template <class Step>
void HBThread::guarded(const char* step, Step&& run) {
  try {
    run();
  } catch (const std::exception& e) {
    LOG_ERROR("heartbeat cycle: {} failed: {}", step, e.what());
  } catch (...) {
    LOG_ERROR("heartbeat cycle: {} failed", step);
  }
}

std::chrono::milliseconds HBThread::runCycle() {
  // Taken before any work, so that the time the cycle itself uses can be counted against the
  // interval.
  const std::int64_t startMs = toMillis(env_.clock.now());
  {
    std::lock_guard lock(mutex_);
    ++cyclesStarted_;
  }
  guarded("the heartbeat", [this] { sendHeartBeat(); });
  {
    std::lock_guard lock(mutex_);
    // Counted however the beat went, because guarded() swallows its exceptions: waiters learn that
    // a cycle ended, not that it succeeded. They are released before the housekeeping steps.
    ++cyclesEnded_;
    cycleEnded_.notify_all();
  }
  guarded("the check for stuck downloads", [this] { env_.tasks.checkStuckDownloads(); });
  guarded("the offline check", [this] { checkOfflineTime(); });
  guarded("the on/off schedules", [this] { handleOnOffScheduling(); });
  guarded("the VPN stop", [this] { runDueVpnStop(); });
  // Stays in force when reading the configured frequency throws.
  double interval = kDefaultHeartbeatFrequency;
  guarded("the interval", [&] { interval = env_.cloudMonitoring.currentHeartbeatFrequency(); });
  return remainingSleep(startMs, toMillis(env_.clock.now()), interval);
}

// Sleeps up to a fixed end, in pieces when a VPN stop falls inside. With a rest of 60 s and a stop
// due in 20 s, the first piece lasts 20 s, the stop runs, and the second piece lasts the remaining
// 40 s. False means the loop has to end.
bool HBThread::sleepRest(std::chrono::milliseconds duration) {
  const TimePoint end = env_.clock.now() + duration;
  // The bound keeps a sleeper that returns early, or a clock that does not advance, from holding
  // the loop here for good; after it the next cycle simply starts.
  for (int step = 0; step < 1000; ++step) {
    const TimePoint now = env_.clock.now();
    if (now >= end) return true;
    // Rounded up: a remainder of 0.4 ms cut to 0 would make the loop spin with empty waits until
    // the end is reached.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(end - now);
    if (auto due = pendingVpnStop()) {
      // A stop that is already overdue gives a negative difference; it becomes a wait of 0, so the
      // stop runs at once.
      wait = std::min(wait, std::max(std::chrono::milliseconds(0),
                                     std::chrono::ceil<std::chrono::milliseconds>(*due - now)));
    }
    switch (env_.sleeper.sleepFor(wait)) {
      case WakeReason::stopped: return false;
      case WakeReason::woken: return true;
      case WakeReason::elapsed: runDueVpnStop(); break;
    }
  }
  return true;
}

// MARK: the request

std::optional<HeartbeatBody> HBThread::getHeartBeatData(bool recordTasks) {
  const std::string login = env_.monitoring.getSerialNumber();
  const std::optional<std::string> publicKey = env_.signing.getPublicKey();
  HeartbeatContent content;
  content.monitoring = env_.monitoring.getPayload();
  // States taken for a real beat are confirmed by confirmTasksSent, which is called only after a
  // verified answer.
  content.tasks = recordTasks ? env_.tasks.changedTasksForHeartbeat() : env_.tasks.peekChangedTasks();
  content.logs = env_.systemLogs.getLogsToBeSentViaHeartbeat();
  content.delta = env_.monitoring.deltaMode();
  std::string error;
  Signer sign = [this](std::string_view bytes) { return env_.signing.signData(bytes); };
  auto body = buildHeartbeatBody(login, publicKey, makeHeartbeatObject(content), sign, &error);
  if (!body) {
    if (!error.empty()) LOG_ERROR("Error serializing payload: {}", error);
    return std::nullopt;
  }
  LOG_INFO("heartbeat payload size: {}", body->heartbeatBytes);
  return body;
}

DecodedAnswer<HeartbeatResponse> HBThread::requestHeartbeat(const std::string& url, const nlohmann::json& parameters) {
  return decodeAnswer<HeartbeatResponse>(env_.transport.postJson(url, parameters, env_.jsonTimeout),
                                         decodeHeartbeatResponse);
}

std::optional<std::string> HBThread::screenshotJpeg() {
  std::optional<QImage> image = env_.screenshots.takeScreenshot();
  if (!image) return std::nullopt;
  return makeScreenshotJpeg(*image);
}

void HBThread::sendHeartBeat() {
  const std::string host = env_.monitoring.getServerHost();
  if (host == defaultServerHost() && isPlaceholderServer(host)) {
    // A player that was never given a server: said once, not as a failed heartbeat every cycle.
    if (!placeholderServerNoted_.exchange(true)) {
      LOG_WARNING("no management server is set: {} is the build's placeholder, so no heartbeat is sent until the "
                  "setting serverHost names a server",
                  host);
    }
    return;
  }
  auto body = getHeartBeatData();
  if (!body) return;
  // Counted down per beat that has a body; a beat given up above does not shorten the wait.
  currentScreenshotWaitTime_ =
      countDownScreenshotWait(currentScreenshotWaitTime_, env_.cloudMonitoring.heartBeatFrequency());

  // The setting as it was when the beat left. switchServer may change it while the request is
  // under way, and completeServerMove must know which server the answer belongs to.
  beatSentTo_ = settings::serverHost.get();
  const std::string url = host + "/1.0/heartbeat";
  LOG_INFO("Login URL to call: {}", url);
  const nlohmann::json json = toJson(body->fields);
  // The replace handler matters: by default dump() throws on invalid UTF-8, and a stray byte in a
  // log text would then cost the whole beat.
  std::int64_t size = std::int64_t(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size());

  std::optional<std::string> jpeg;
  bool screenshotWay = screenshotDue(currentScreenshotWaitTime_);
  if (!screenshotWay) {
    // Expired sessions go first, so that none of them can still ask for a screenshot. This path is
    // tried only when the regular countdown is not due.
    env_.cloudMonitoring.removeExpiredSessions();
    screenshotWay = env_.cloudMonitoring.shouldScreenshot();
  }
  // When no picture can be taken the beat still goes out, as plain JSON, and the wait time is not
  // set back.
  if (screenshotWay) jpeg = screenshotJpeg();
  if (jpeg) {
    currentScreenshotWaitTime_ = kScreenshotFrequency;  // before the upload: a failed one brings nothing forward
    LOG_VERBOSE("uploading screenshot...");
    size += std::int64_t(jpeg->size());
  }

  // Making the body and the screenshot takes time, and stop() may have called cancelAll meanwhile;
  // a request begun now would come after that call.
  if (stopping_) {
    beatSentTo_.reset();
    return;
  }
  const TimePoint start = env_.clock.now();
  DecodedAnswer<HeartbeatResponse> result =
      jpeg ? decodeAnswer<HeartbeatResponse>(
                 env_.transport.postMultipart(url, body->fields, *jpeg, body->fields.at("login"), env_.multipartTimeout),
                 decodeHeartbeatResponse)
           : requestHeartbeat(url, json);
  // Covers the request and its decoding, not the screenshot; failed requests are recorded as well.
  const double latency = std::chrono::duration<double>(env_.clock.now() - start).count();
  env_.monitoring.recordHeartbeat(size, latency);

  if (result.error) heartbeatFailed(*result.error);
  else if (result.answer) handleSuccessfullHeartbeat(*result.answer);
  beatSentTo_.reset();
}

// MARK: the answer

void HBThread::addServerPublicKey(const HeartbeatResponse& result) {
  if (env_.signing.getServerPublicKey()) return;  // a stored key is never replaced here
  if (result.publicKey) {
    // A key stored here is already in force when the caller goes on to verify this same answer.
    if (env_.signing.addServerPublicKey(*result.publicKey)) return;
  } else {
    // The shape only: a payload may hold credentials.
    LOG_ERROR("failed to get public key from result: {}", result.describeShape());
  }
  DDLogCloud("unable to verify Heartbeat, no cloud public key", LogLevel::failure);
  // No address given: the current server is asked. Whether a key came of it shows later, when the
  // signature is checked.
  recoverServerPublicKey(std::nullopt);
}

// A row of gates, each returning early: pin, error words, signature, payload bytes, verification.
// Apart from the unregistered error, registration, tasks, groups and the offline mark change only
// below the last gate.
void HBThread::handleSuccessfullHeartbeat(const HeartbeatResponse& result) {
  if (env_.signing.pinnedServerKeyIsUnusable()) {
    // A pin that cannot be read trusts nothing, not even the unsigned error words.
    LOG_ERROR("the pinned server key cannot be read: the answer of the server is not verified and not acted on");
    // Reported to the cloud log once per run of this object; the local log gets the line for every
    // answer.
    if (!std::exchange(untrustedKeyReported_, true))
      DDLogCloud("the pinned server key cannot be read, no answer of the server is acted on", LogLevel::failure);
    return;
  }
  addServerPublicKey(result);

  if (result.error) {
    // Error words come unsigned from the server; this one only ever moves the player to the
    // unregistered state, which the next verified payload corrects.
    if (*result.error == kUnregisteredError && settings::playerisRegistered.get()) unregisterPlayer();
    LOG_ERROR("heartbeat had error: {}", *result.error);
    env_.monitoring.setDeltaMode(false);
    return;
  }

  // A missing signature and one that cannot be decoded both end as none and take the same way out.
  std::optional<std::string> signature = result.signature ? decodeBase64Lenient(*result.signature) : std::nullopt;
  if (!signature) {
    DDLogCloud("could not read signature of heartbeat result", LogLevel::notice);
    return;
  }
  if (!result.payloadData) {
    DDLogCloud("could not read payload of heartbeat result", LogLevel::notice);
    return;
  }
  // The check runs over the payload bytes as received, not over the parsed payload: writing parsed
  // JSON out again may change spacing or order and break the signature.
  if (!env_.signing.verifyData(*result.payloadData, *signature)) {
    DDLogCloud("could not verify response payload with signature", LogLevel::notice);
    return;
  }
  if (!result.payload) return;
  const HeartbeatPayload& payload = *result.payload;
  completeServerMove();

  // Online only once the answer is known to come from the server.
  lastHeartbeatSucceeded_ = true;
  std::optional<TimePoint> offlineSince;
  {
    std::lock_guard lock(mutex_);
    // Taking the mark out makes the message appear once per outage. An outage from 12:00:00 to
    // 12:02:30 is logged as 150s.
    offlineSince = std::exchange(heartbeatOfflineSince_, std::nullopt);
  }
  if (offlineSince) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(env_.clock.now() - *offlineSince).count();
    DDLogCloud("heartbeat was offline for " + std::to_string(seconds) + "s", LogLevel::notice, std::nullopt, true, false);
  }

  const bool registered = settings::playerisRegistered.get();
  // Only the value 1 means registered. Both branches act on a change alone, as each change reloads
  // the player.
  if (payload.registrationStatus == 1) {
    if (!registered) registerPlayer();
  } else if (registered) {
    unregisterPlayer();
  }

  // checkOfflineTime measures from this moment, so it must be set for verified answers only.
  settings::lastSuccessfulHeartbeat.set(env_.clock.now());
  if (heartbeatVerified_) heartbeatVerified_();
  if (payload.heartbeatFrequency) {
    if (auto accepted = acceptedHeartbeatFrequency(*payload.heartbeatFrequency))
      env_.cloudMonitoring.setHeartBeatFrequency(*accepted);
    else
      LOG_WARNING("heartbeat frequency {} from the server ignored", *payload.heartbeatFrequency);
  }
  env_.systemLogs.cleanUpLogs();
  // Reset only now: after a failed or unverified beat the changed values are still there for the
  // next one.
  env_.monitoring.resetChangedValues();
  env_.monitoring.setDeltaMode(true);

  // The ad schedulers accept their bookings by both kinds of group: a change of either rebuilds them, once.
  bool groupsChanged = env_.content.readDisplayGroup(payload);
  // A payload without groups counts as an empty list and clears the stored groups, whereas a
  // missing fallback further down leaves the stored one alone.
  const std::vector<std::string> groups = payload.playergroups.value_or(std::vector<std::string>{});
  if (groups != settings::playerGroups.get()) {
    settings::playerGroups.set(groups);
    groupsChanged = true;
  }
  if (groupsChanged) env_.control.loadAdSchedulers();
  if (payload.fallback && *payload.fallback != settings::fallbackGroup.get()) settings::fallbackGroup.set(*payload.fallback);

  // Confirms the states of the beat just answered, before handleTasks brings in new tasks.
  env_.tasks.confirmTasksSent();
  env_.tasks.handleTasks(payload.tasks, true);
  env_.content.cleanContentRootDirectoryAndSubdirectories(payload);
}

// The settings are written before the reload, so that the reload finds the new state.
// RegisteredBefore stays true when the player is unregistered later.
void HBThread::registerPlayer() {
  settings::RegisteredBefore.set(true);
  settings::playerisRegistered.set(true);
  env_.control.setRegistered(true);
  env_.control.reload();
}

void HBThread::unregisterPlayer() {
  settings::playerisRegistered.set(false);
  env_.control.setRegistered(false);
  env_.control.reload();
}

// Only the first failure of an outage sets the start time and goes to the cloud log; the following
// ones go to the local log, and the start time stays that of the first.
void HBThread::heartbeatFailed(const std::string& error) {
  lastHeartbeatSucceeded_ = false;
  env_.monitoring.setDeltaMode(false);
  bool known = false;
  {
    std::lock_guard lock(mutex_);
    known = heartbeatOfflineSince_.has_value();
    if (!known) heartbeatOfflineSince_ = env_.clock.now();
  }
  if (known) LOG_ERROR("heartbeat request failed: {}", error);
  else DDLogCloud("heartbeat request failed: " + error, LogLevel::alert, std::nullopt, true, false);
  env_.systemLogs.saveUnsentLogs();
}

std::optional<TimePoint> HBThread::heartbeatOfflineSince() const {
  std::lock_guard lock(mutex_);
  return heartbeatOfflineSince_;
}

// Asks a server for its key, with a signature over a fixed text. Without a private key no request
// is made; a transport error, a missing status or a status other than 200 gives none.
std::optional<std::string> HBThread::fetchServerPublicKey(const std::string& baseUrl) {
  const std::string url = baseUrl + "/1.0/pubkey";
  const std::string payload = "not_needed";
  auto signature = env_.signing.signData(payload);
  if (!signature) return std::nullopt;
  const nlohmann::json body = {
      {"payload", payload}, {"signature", encodeBase64(*signature)}, {"login", env_.monitoring.getSerialNumber()}};
  auto result = decodeAnswer<CloudPublicKeyRespons>(env_.transport.postJson(url, body, env_.jsonTimeout),
                                                    decodeCloudPublicKeyRespons);
  if (result.error) {
    LOG_ERROR("Error trying to request server public key: {}", *result.error);
    return std::nullopt;
  }
  if (!result.statusCode) return std::nullopt;
  if (*result.statusCode != 200) {
    LOG_ERROR("Error trying to request server public key: {}", *result.statusCode);
    return std::nullopt;
  }
  return result.answer->pubkey;
}

bool HBThread::recoverServerPublicKey(const std::optional<std::string>& baseUrl) {
  // With an unusable pin no fetched key could be trusted, so none is requested.
  if (env_.signing.pinnedServerKeyIsUnusable()) return false;
  const std::string base = baseUrl.value_or(env_.monitoring.getServerHost());
  auto key = fetchServerPublicKey(base);
  if (!key) return false;
  const auto stored = env_.signing.serverKeyFile();
  if (!env_.signing.serverKeyIsPinned() && !stored.empty() && std::filesystem::exists(stored))
    LOG_WARNING("the stored server public key is replaced by the unsigned key of {}/1.0/pubkey", base);
  return env_.signing.addServerPublicKey(*key);
}

// MARK: the server move

ServerMove HBThread::testNewServer(const std::string& baseUrl) {
  // The old server has not seen these states yet: the test beat must not mark them as sent.
  auto body = getHeartBeatData(false);
  if (!body) return ServerMove::noHeartbeatBody;
  const std::string url = baseUrl + "/1.0/heartbeat";
  LOG_INFO("test heartbeat to the new server: {}", url);
  auto result = requestHeartbeat(url, toJson(body->fields));
  // A 401 counts as reached: the server answered, even though it refuses this player so far.
  if (result.error || !result.answer || !(result.statusCode == 200 || result.statusCode == 401)) {
    LOG_ERROR("test heartbeat to {} failed: {}", url,
              result.error.value_or("status " + std::to_string(result.statusCode.value_or(0))));
    return ServerMove::notReachable;
  }
  // The key is held, not stored: until the switch the current server is verified with its own.
  std::optional<std::string> key;
  // The key in the answer comes first, the separate key request is the second try. With a pin both
  // pass only if they are the pinned key; otherwise the test ends with noPublicKey.
  if (result.answer->publicKey) key = env_.signing.trustableServerKey(*result.answer->publicKey);
  if (!key) {
    if (auto fetched = fetchServerPublicKey(baseUrl)) key = env_.signing.trustableServerKey(*fetched);
  }
  if (!key) return ServerMove::noPublicKey;
  std::lock_guard lock(mutex_);
  // A later test replaces this pair. The result "moved" means here that the test passed; the
  // switch itself is left to switchServer.
  testedServer_ = {baseUrl, *key};
  return ServerMove::moved;
}

// The tested pair is used up even by a refusal: after a test of A, a call for B is refused, and A
// has to be tested again before a switch to it.
bool HBThread::switchServer(const std::string& baseUrl) {
  std::optional<std::pair<std::string, std::string>> tested;
  {
    std::lock_guard lock(mutex_);
    tested = std::exchange(testedServer_, std::nullopt);
  }
  if (!tested || tested->first != baseUrl) {
    LOG_ERROR("server move to {} refused: that server was not the one tested", baseUrl);
    return false;
  }
  // Built before applyServerPair, while the settings and the key still describe the old server.
  const ServerMoveRecord move{ServerPair{settings::serverHost.get(), env_.signing.serverPublicKeyPem()},
                              ServerPair{tested->first, tested->second}};
  if (journal_.file().empty()) {
    LOG_WARNING("no key folder: the move to {} is not kept across a restart", baseUrl);
  } else {
    // Recorded before anything changes: after a kill in between, resumeServerMove finds the record
    // and completes the move. If recording fails, the old server stays in force.
    if (!journal_.record(move)) return false;
    movePending_ = true;
  }
  applyServerPair(move.to);
  LOG_INFO("moved to the management server {}", baseUrl);
  return true;
}

void HBThread::resumeServerMove() {
  if (journal_.file().empty()) return;
  const auto move = journal_.pending();
  if (!move) return;
  LOG_WARNING("a move to the management server {} was under way; it is completed now", *move->to.serverHost);
  movePending_ = true;
  applyServerPair(move->to);
}

void HBThread::applyServerPair(const ServerPair& pair) {
  // Both steps may run again after a kill: each leaves the same state however often it runs.
  if (pair.publicKey && !env_.signing.addServerPublicKey(*pair.publicKey))
    LOG_ERROR("the key of the new management server could not be stored");
  settings::serverHost.set(pair.serverHost);
}

// Suppose a beat leaves for A and the switch to B happens before the answer: that answer is
// verified, but it came from A, so the journal stays open until B answers a beat.
void HBThread::completeServerMove() {
  if (!movePending_) return;
  const auto move = journal_.pending();
  // Verified with the new key from the new address: the new pair works.
  const auto answeredBy = beatSentTo_ ? *beatSentTo_ : settings::serverHost.get();
  if (move && answeredBy != move->to.serverHost) return;
  journal_.finish();
  movePending_ = false;
}

// With 7 cycles started and 6 ended, the target is 8, so the end of the seventh does not release
// the caller. True means that cycle ended, not that its beat succeeded; false means the limit
// passed or the player is stopping.
bool HBThread::sendHeartbeatAndWait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // A cycle under way built its body before this call: the one after it is the one to wait for.
  const std::uint64_t target = cyclesStarted_ + 1;
  env_.sleeper.wake();
  return cycleEnded_.wait_for(lock, limit, [&] { return stopping_ || cyclesEnded_ >= target; }) && !stopping_;
}

// MARK: housekeeping

void HBThread::checkOfflineTime() {
  const std::optional<TimePoint> last = settings::lastSuccessfulHeartbeat.get();
  // Without a first success there is no time to measure from, and the VPN is left alone.
  if (!last) return;
  if (env_.clock.now() - *last >= kOfflineVpnAfter) {
    if (auto error = env_.vpn.startVpn()) LOG_ERROR("Could not start VPN: {}", *error);
  }
}

void HBThread::handleOnOffScheduling() {
  // Nothing to do once the schedules are set for today's weekday; as long as they name another
  // day, every cycle tries again.
  if (weekdayName(env_.clock.now()) == env_.onOffSchedules.schedulesSetForDay()) return;
  if (auto error = env_.onOffSchedules.updateOnOffSchedules())
    LOG_ERROR("Error trying to set on/off schedules: {}", *error);
}

// Only notes when the VPN has to go down; the loop thread does the stopping, in runCycle or
// sleepRest. A failed start leaves an earlier due time as it was.
void HBThread::startAndKillVpn(std::chrono::milliseconds delay) {
  if (!settings::playerHasVpnConfiguration.get()) return;
  if (auto error = env_.vpn.startVpn()) {
    LOG_ERROR("Failed to start VPN: {}", *error);
    return;
  }
  std::lock_guard lock(mutex_);
  vpnStopDue_ = env_.clock.now() + delay;
}

// Drops the planned stop only; a running VPN stays up.
void HBThread::cancelPendingVpnStop() {
  std::lock_guard lock(mutex_);
  vpnStopDue_.reset();
}

std::optional<TimePoint> HBThread::pendingVpnStop() const {
  std::lock_guard lock(mutex_);
  return vpnStopDue_;
}

void HBThread::runDueVpnStop() {
  {
    std::lock_guard lock(mutex_);
    if (!vpnStopDue_ || env_.clock.now() < *vpnStopDue_) return;
    vpnStopDue_.reset();  // the stop step runs once
  }
  // The due time is already cleared, so a stop passed over here is not made up for after the next
  // good beat; it takes a new startAndKillVpn.
  if (!lastHeartbeatSucceeded_) return;  // the VPN stays up
  if (auto error = env_.vpn.stopVpn()) LOG_WARNING("Failed to stop VPN: {}", *error);
}

}  // namespace oblanto
