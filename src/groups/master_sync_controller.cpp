/*
 * Sends a sync group what this player shows and does, as UDP datagrams to a multicast group and,
 * with world sync on, as uploaded documents. setup() opens the socket and starts the status timer;
 * each tick, manual play or playback task becomes a message through makeSyncPacket() and leaves
 * through sendSyncPacket(), which encodes it, signs it and writes it. Failures set the error state
 * and lead through a scheduled restart() back to setup(). World sync reuses the last status, adds
 * the tasks playback has prepared and hands the document to the uploader. Timer callbacks carry
 * the run number they were started under and do nothing once stop() has advanced it.
 */
#include "groups/master_sync_controller.h"

#include <QVariant>

#include <array>
#include <cmath>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "base/text.h"
#include "base/uuid.h"
#include "groups/frame_log.h"
#include "groups/model/sync_codec.h"
#include "groups/model/world_sync_document.h"
#include "playback/main_play_control.h"

namespace oblanto {

namespace {

// The timer's own callback starts it again after each tick, so a slow tick moves the next one back
// instead of letting ticks pile up.
constexpr std::chrono::milliseconds kStatusInterval{1000};
// From the start of the status timer to the world-sync set-up.
constexpr std::chrono::milliseconds kWorldSyncSetupDelay{10'000};
// No successful upload for this long: the master starts over.
constexpr std::chrono::milliseconds kUploadTimeout{5'000};

// Null when the layer has no model, no slide or an empty id. The pointer leads into the slide
// itself, so copy the text before anything can change the layer.
const std::string* shownSyncId(const SlideState& layer) {
  const SlideViewModel* model = layer.model();
  if (model == nullptr || model->slide() == nullptr || model->slide()->syncId().empty()) return nullptr;
  return &model->slide()->syncId();
}

}  // namespace

// The group key is read once, here; restart() goes on with the same key.
MasterSyncController::MasterSyncController(MainPlayControl& control, WorldSyncStoreMaker makeWorldSyncStore,
                                           std::function<bool()> hasNetworkInterface)
    : control_(control),
      timers_(control.timers()),
      key_(readConfiguredGroupKey()),
      makeWorldSyncStore_(std::move(makeWorldSyncStore)),
      hasNetworkInterface_(std::move(hasNetworkInterface)) {
  // The set-up runs as a task: the playback controller is done making this one first.
  scheduleInRun(std::chrono::milliseconds(0), &MasterSyncController::setup);
}

// The timer callbacks hold a plain `this` and read run_ through it, so advancing the run is not
// enough here: the timers must be cancelled before the members go.
MasterSyncController::~MasterSyncController() {
  ++run_;
  cancelRunTimers();
  if (statusTimer_) timers_.cancel(*statusTimer_);
  stopWorldSync();
}

// Seconds since the epoch of the timers' clock, fraction kept: 1500 ms after it gives 1.5.
double MasterSyncController::nowSeconds() const {
  return std::chrono::duration<double>(timers_.now().time_since_epoch()).count();
}

// The callback needs its own timer id, which start() returns only after the callback has been
// made. Both therefore share one holder, which is 0 at first and is filled by the assignment.
void MasterSyncController::scheduleInRun(std::chrono::milliseconds delay, void (MasterSyncController::*step)()) {
  const std::uint64_t run = run_;
  auto id = std::make_shared<PlaybackTimers::Id>(0);
  *id = timers_.start(delay, [this, run, step, id] {
    // Taken out before the step runs: restart() cancels all that is in runTimers_ and should not
    // meet the timer that is just firing.
    std::erase(runTimers_, *id);
    // Both tests are needed: restart() clears stopped_ again but leaves run_ advanced, so a
    // callback from before a stop() is still refused.
    if (run != run_ || stopped_) return;
    (this->*step)();
  });
  runTimers_.push_back(*id);
}

void MasterSyncController::cancelRunTimers() {
  for (PlaybackTimers::Id id : runTimers_) timers_.cancel(id);
  runTimers_.clear();
}

// Ends in one of three ways: a failed bind or a failed connection sets MASTER_ERROR and schedules
// restart() after kSyncRetryPause, and success sets ready_ and starts the timers. Until then
// ready_ is false and sendSyncPacket() refuses.
void MasterSyncController::setup() {
  ready_ = false;
  // A socket of its own for each set-up: one whose connection failed keeps its bound descriptor,
  // and could not be bound again.
  socket_ = std::make_unique<QUdpSocket>();
  connect(socket_.get(), &QAbstractSocket::errorOccurred, this, &MasterSyncController::socketFailed);
  // Errors from the calls below reach socketFailed() too. With the flag set it ignores them, so
  // one failure is not reported and retried twice.
  inOwnCall_ = true;
  // Sharing the address lets a slave on this machine bind the same port.
  if (!socket_->bind(QHostAddress::AnyIPv4, kSyncPort,
                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
    // Cleared on this way out as well; left set, it would make socketFailed() ignore later errors.
    inOwnCall_ = false;
    DDLogCloud("SYNC: " + socket_->errorString().toStdString() + ", casused sync to fail setup", LogLevel::alert,
               std::nullopt, true, false);
    control_.current().setSyncState(SYNC_STATE::MASTER_ERROR);
    socket_->close();
    scheduleInRun(kSyncRetryPause, &MasterSyncController::restart);
    return;
  }
  // One segment of the local network: the routers pass nothing on, and a slave on this machine
  // hears its own master.
  socket_->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
  socket_->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
  // Connected to the group, so that a group the network cannot reach shows at once.
  socket_->connectToHost(QHostAddress(QString::fromLatin1(kSyncGroupAddress)), kSyncPort);
  inOwnCall_ = false;
  // Connecting a UDP socket to a literal address exchanges no packets and is done when
  // connectToHost() returns, so the state can be read at once.
  if (socket_->state() != QAbstractSocket::ConnectedState) {
    // Reported only while there is a network to reach it through; tried again after a pause, not
    // at once in a loop.
    if (!hasNetworkInterface_ || hasNetworkInterface_())
      DDLogCloud("sync did not connect with error " + socket_->errorString().toStdString(), LogLevel::notice,
                 std::nullopt, true, false);
    control_.current().setSyncState(SYNC_STATE::MASTER_ERROR);
    // With no socket left, the scheduled restart() skips its closing pause and goes straight to
    // setup().
    socket_.reset();
    scheduleInRun(kSyncRetryPause, &MasterSyncController::restart);
    return;
  }
  ready_ = true;
  LOG_VERBOSE("done creating syncsocket");
  if (settings::sync_world.get()) {
    // The store's client of an earlier run goes; the new one is set up once the run has settled.
    uploader_.reset();
    // uploader_ stays null until this step, and uploadSync() skips while it is. The first periodic
    // document follows one download interval later.
    scheduleInRun(kWorldSyncSetupDelay, &MasterSyncController::setupWorldSync);
  }
  startStatusTimer();
}

// Runs in two passes when the socket is still open: the first closes it and schedules itself again
// after kSyncClosePause, the second finds it unconnected and calls setup(). The status timer may
// tick in between, but with ready_ false nothing goes out.
void MasterSyncController::restart() {
  // Must come first: a restart after stop() would otherwise have its second pass refused by the
  // check in scheduleInRun().
  stopped_ = false;
  // A retry may already be waiting when restart() is called directly; without this, set-up would
  // run twice.
  cancelRunTimers();
  stopWorldSync();
  if (socket_ && socket_->state() != QAbstractSocket::UnconnectedState) {
    socket_->close();
    ready_ = false;
    scheduleInRun(kSyncClosePause, &MasterSyncController::restart);
    return;
  }
  setup();
}

// The socket stays open: sendSyncPacket() refuses because of stopped_, and a later restart()
// closes it. An upload still under way finds the run advanced when it completes and does not start
// the watchdog again.
void MasterSyncController::stop() {
  ++run_;
  cancelRunTimers();
  if (statusTimer_) timers_.cancel(*statusTimer_);
  statusTimer_.reset();
  stopWorldSync();
  lastStatus_.reset();
  stopped_ = true;
}

// Stops the two timers only; uploader_ stays until a set-up with world sync on drops it.
void MasterSyncController::stopWorldSync() {
  if (worldTimer_) timers_.cancel(*worldTimer_);
  worldTimer_.reset();
  if (uploadTimeOut_) timers_.cancel(*uploadTimeOut_);
  uploadTimeOut_.reset();
}

void MasterSyncController::startStatusTimer() {
  if (statusTimer_) timers_.cancel(*statusTimer_);
  const std::uint64_t run = run_;
  statusTimer_ = timers_.start(kStatusInterval, [this, run] {
    // The id is spent once the timer fires. Clearing it also lets the check after the tick see
    // whether a new timer was started meanwhile.
    statusTimer_.reset();
    if (run != run_ || stopped_) return;
    statusTick();
    // Asked again because statusTick() calls out to the playback state, and a stop or another
    // start may have happened by the time it returns.
    if (!statusTimer_ && run == run_ && !stopped_) startStatusTimer();
  });
}

std::vector<std::string> MasterSyncController::statusIds() const {
  std::vector<std::string> ids;
  CurrentState& current = control_.current();
  for (const SlideState* layer :
       {&current.observableBackgroundSlide(), &current.observableMainSlide(), &current.observableForegroundSlide()}) {
    if (const std::string* id = shownSyncId(*layer)) ids.push_back(*id);
  }
  return ids;
}

void MasterSyncController::statusTick() {
  std::vector<std::string> ids = statusIds();
  if (ids.empty()) {
    control_.current().setSyncState(SYNC_STATE::MASTER_ERROR);
    // Otherwise the world timer would go on uploading the status of slides that are gone.
    lastStatus_.reset();
    return;
  }
  SyncPacketFields f;
  f.action = SyncMessage::syncid_status;
  // A status belongs to no single slide: its syncid carries the time as text, and the slide ids
  // travel in statusid.
  f.syncid = decimalText(nowSeconds());
  f.statusid = std::move(ids);
  f.timestamp = nowSeconds();
  f.playbackrate = 1.0;
  const SyncMessage status = makeSyncPacket(f);
  if (settings::sync_world.get()) lastStatus_ = status;
  // Only a status that went out whole says the group hears this master.
  if (sendSyncPacket(status)) control_.current().setSyncState(SYNC_STATE::MASTER_OK);
  const std::string* main = shownSyncId(control_.current().observableMainSlide());
  control_.syncInfo().slideID = main ? *main : std::string();
}

// The namespace is spelled out because this method hides the free function of the same name. Each
// call draws a new uuid.
SyncMessage MasterSyncController::makeSyncPacket(const SyncPacketFields& fields) const {
  return oblanto::makeSyncPacket(fields, settings::sync_identifier.get(), nowSeconds(), makeUuidV4());
}

// Not being ready, being stopped or having an unusable key returns false quietly. A message that
// cannot be encoded is logged without a restart, since a new socket would not help; a failed write
// sets MASTER_ERROR and asks for one.
bool MasterSyncController::sendSyncPacket(const SyncMessage& message) {
  if (!ready_ || stopped_ || key_.unusable()) return false;
  if (const std::optional<std::string> error = syncEncodingError(message)) {
    LOG_ERROR("Error in Sync: {}", *error);
    return false;
  }
  std::string bytes = encodeSyncMessage(message);
  // Where get() gives null, the bytes go out unsigned.
  if (const SyncGroupKey* key = key_.get()) bytes = key->sign(std::move(bytes));
  inOwnCall_ = true;
  // To the group by name: a connected socket's write() would say nothing of what failed.
  const qint64 sent = socket_->writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()),
                                             QHostAddress(QString::fromLatin1(kSyncGroupAddress)), kSyncPort);
  inOwnCall_ = false;
  if (sent == static_cast<qint64>(bytes.size())) {
    if (FrameLog* log = FrameLog::instance()) {
      log->sent(syncActionName(message.action()), message.syncid(), message.uuid());
      if (message.action() == SyncMessage::replace_composition || message.action() == SyncMessage::play_composition)
        log->noteCause(message.syncid(), message.uuid());
    }
    return true;
  }
  DDLogCloud("unable to send syncPacket with error " + socket_->errorString().toStdString(), LogLevel::notice,
             std::nullopt, false, false);
  control_.current().setSyncState(SYNC_STATE::MASTER_ERROR);
  requestRestart();
  return false;
}

// Goes through a zero-delay timer because restart() can destroy the socket, which must not happen
// inside that socket's own signal. Several requests made before it runs end in one restart, as the
// first cancels the rest.
void MasterSyncController::requestRestart() {
  scheduleInRun(std::chrono::milliseconds(0), &MasterSyncController::restart);
}

void MasterSyncController::socketFailed(QAbstractSocket::SocketError error) {
  // A datagram that could not go out for now is no failure of the socket.
  if (inOwnCall_ || stopped_ || error == QAbstractSocket::TemporaryError) return;
  DDLogCloud("sync interrupted with error " + socket_->errorString().toStdString(), LogLevel::notice, std::nullopt,
             true, false);
  control_.current().setSyncState(SYNC_STATE::MASTER_ERROR);
  ready_ = false;
  requestRestart();
}

// The leave takes effect after the action delay: at 100.0 with a delay of 0.5 the timestamp is
// 100.5 and the timecode 0.5.
void MasterSyncController::sendMasterLeave() {
  const double d = settings::sync_action_delay.get();
  SyncPacketFields f;
  f.action = SyncMessage::master_leave;
  f.timestamp = nowSeconds() + d;
  f.timecode = d;
  const SyncMessage leave = makeSyncPacket(f);
  sendSyncPacket(leave);
  // Alone: the slaves leave, whatever else was planned.
  if (settings::sync_world.get()) uploadSync({leave});
}

void MasterSyncController::sendManualSyncPacket(const std::string& syncId, double delay) {
  SyncPacketFields f;
  f.action = syncId.empty() ? SyncMessage::master_leave : SyncMessage::play_composition;
  f.syncid = syncId;
  f.statusid = {"MANUEL PLAY"};
  f.timestamp = nowSeconds() + delay;
  f.timecode = delay;
  f.playbackrate = 1.0;
  // Kept whether or not the send succeeds; world documents repeat it until the next manual call
  // replaces it.
  latestManuelAction_ = makeSyncPacket(f);
  sendSyncPacket(*latestManuelAction_);
}

void MasterSyncController::sendSyncTask(const SyncTask& task) { sendSyncPacket(messageOf(task)); }

SyncMessage MasterSyncController::messageOf(const SyncTask& task) const {
  SyncPacketFields f;
  // Without a default label, a compiler that warns about enum switches can point out a new action
  // that has no case.
  switch (task.action) {
    case SyncTaskAction::replaceComposition: f.action = SyncMessage::replace_composition; break;
    case SyncTaskAction::masterLeave: f.action = SyncMessage::master_leave; break;
    case SyncTaskAction::pauseComposition: f.action = SyncMessage::pause_composition; break;
    case SyncTaskAction::resumeComposition: f.action = SyncMessage::resume_composition; break;
    case SyncTaskAction::playComponent: f.action = SyncMessage::play_component; break;
    case SyncTaskAction::stopComponent: f.action = SyncMessage::stop_component; break;
    case SyncTaskAction::pauseComponent: f.action = SyncMessage::pause_component; break;
    case SyncTaskAction::resumeComponent: f.action = SyncMessage::resume_component; break;
    case SyncTaskAction::componentTimecode: f.action = SyncMessage::component_timecode; break;
  }
  f.syncid = task.syncid;
  f.fromID = task.fromID;
  f.mainLoop = task.mainLoop;
  f.timestamp = task.timestamp;
  f.timecode = task.timecode;
  f.duration = task.duration;
  f.playbackrate = task.playbackrate;
  SyncMessage m = makeSyncPacket(f);
  // Keeps one identity for a task, whether it goes out as a datagram or in several documents;
  // otherwise each message would carry a new uuid.
  if (!task.uuid.empty()) m.set_uuid(task.uuid);
  return m;
}

// `made` starts out as a failure text, so a missing maker takes the failure branch. The world
// timer starts either way, but without an uploader its uploads are skipped and no watchdog runs.
void MasterSyncController::setupWorldSync() {
  std::variant<std::shared_ptr<WorldSyncStore>, std::string> made = std::string("no object store for world sync");
  if (makeWorldSyncStore_) made = makeWorldSyncStore_();
  if (auto* failure = std::get_if<std::string>(&made)) {
    DDLogCloud("error when setting up world sync transferutility " + *failure, LogLevel::notice, std::nullopt, false,
               false);
  } else {
    uploader_ = std::make_unique<WorldSyncUploader>(std::get<std::shared_ptr<WorldSyncStore>>(std::move(made)));
    startUploadTimeout();
  }
  startWorldTimer();
}

void MasterSyncController::startWorldTimer() {
  if (worldTimer_) timers_.cancel(*worldTimer_);
  const std::uint64_t run = run_;
  // Read anew for each round, so a changed setting counts from the next one; 2.5 s becomes 2500
  // ms.
  const auto interval = std::chrono::milliseconds(std::llround(settings::worldSyncDownloadInterval() * 1000.0));
  worldTimer_ = timers_.start(interval, [this, run] {
    worldTimer_.reset();
    if (run != run_ || stopped_) return;
    if (lastStatus_) uploadSync(worldSyncTasks(*lastStatus_));
    if (!worldTimer_ && run == run_ && !stopped_) startWorldTimer();
  });
}

// Each successful upload moves the deadline: after one at 12 s the restart comes at 17 s unless
// another succeeds first.
void MasterSyncController::startUploadTimeout() {
  if (uploadTimeOut_) timers_.cancel(*uploadTimeOut_);
  const std::uint64_t run = run_;
  uploadTimeOut_ = timers_.start(kUploadTimeout, [this, run] {
    uploadTimeOut_.reset();
    if (run != run_ || stopped_) return;
    LOG_WARNING("no world-sync upload succeeded for {} s: sync starts over", kUploadTimeout.count() / 1000);
    requestRestart();
  });
}

std::vector<SyncMessage> MasterSyncController::worldSyncTasks(const SyncMessage& status) const {
  std::vector<SyncMessage> tasks{status};
  CurrentState& current = control_.current();
  const std::array<const SlideViewModel*, 3> slides = {current.observableForegroundSlide().model(),
                                                       current.observableBackgroundSlide().model(),
                                                       current.observableMainSlide().model()};
  for (const SlideViewModel* slide : slides)
    if (slide != nullptr && slide->syncTask()) tasks.push_back(messageOf(*slide->syncTask()));
  if (latestManuelAction_) tasks.push_back(*latestManuelAction_);
  for (const SlideViewModel* slide : slides) {
    if (slide == nullptr) continue;
    const std::vector<PlaybackComponent*> components = slide->componentModels();
    for (std::size_t i = 0; i < components.size(); ++i) {
      // The index pairs a component with its view state. A missing state skips only the prepared
      // tasks; the video is still asked for its time code.
      if (const ViewState* state = slide->viewState(i))
        for (const SyncTask& task : state->pendingSyncTasks()) tasks.push_back(messageOf(task));
      if (auto video = components[i]->videoSyncTask()) tasks.push_back(messageOf(*video));
    }
  }
  return tasks;
}

void MasterSyncController::uploadSync(const std::vector<SyncMessage>& tasks) {
  if (!uploader_) {
    LOG_VERBOSE("worldsync not yet setup");
    return;
  }
  const std::string document = writeWorldSyncDocument(makeUuidV4(), nowSeconds(), tasks, key_.get());
  const std::uint64_t run = run_;
  // A document refused because another is in flight is dropped, not queued; the world timer's next
  // tick builds a fresh one.
  const bool started = uploader_->upload(document, [this, run](std::optional<std::string> error) {
    if (run != run_ || stopped_) return;
    if (error) {
      // The watchdog keeps running: enough of these in a row and the master starts over.
      DDLogCloud("Tryed uploading Sync " + *error, LogLevel::notice, std::nullopt, false, false);
      return;
    }
    startUploadTimeout();
  });
  if (!started) LOG_DEBUG("world-sync upload skipped: the last one is still under way");
}

}  // namespace oblanto
