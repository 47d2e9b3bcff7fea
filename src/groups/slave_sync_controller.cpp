/*
 * Makes this player follow a master, whose announcements come as multicast datagrams or in a
 * polled world-sync document. setup picks the source; both paths check a message and end in
 * handleSyncPacket, which acts at once or puts the change on a timer through scheduleAction.
 * Statuses that match and time codes that were applied restart a watchdog. When it runs out,
 * leaveSync gives playback back to the own schedule and restart renews the input. stop cancels
 * what waits and makes the receiving paths drop what still comes, until restart.
 */
#include "groups/slave_sync_controller.h"

#include <algorithm>
#include <cmath>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "groups/datagram_arrival.h"
#include "groups/frame_log.h"
#include "groups/model/video_sync_correction.h"
#include "groups/sync_group_address.h"
#include "platform/network/socket_receive_fault.h"
#include "playback/main_play_control.h"
#include "playback/view_state.h"

namespace oblanto {

namespace {

// Refused datagrams and a second master are worth a line, not a line each.
constexpr std::chrono::minutes kRefusalLogInterval{1};
// Also spaces the warning about world-sync documents that keep coming late.
constexpr std::chrono::hours kTwoMastersLogInterval{1};
// How long after its last status a sender still counts as a master in noteMaster.
constexpr std::chrono::seconds kMasterMemory{5};

// Rounds to the nearest millisecond: 0.0126 s becomes 13 ms. The negated comparison also catches
// NaN, which gives no delay, like zero and negative values.
std::chrono::milliseconds delayOf(double seconds) {
  if (!(seconds > 0)) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

// The parent node of the slide on this layer, or null when the layer shows no slide.
const PlayNode* timelineShownOn(const SlideState& layer) {
  const SlideViewModel* model = layer.model();
  return model != nullptr && model->slide() != nullptr ? model->slide()->parent() : nullptr;
}

}  // namespace

// Only connects the socket's signals. The socket is bound in setup, so no datagram arrives before
// that has run.
SlaveSyncController::SlaveSyncController(MainPlayControl& control)
    : control_(control), timers_(control.timers()), key_(readConfiguredGroupKey()) {
  connect(&socket_, &QUdpSocket::readyRead, this, &SlaveSyncController::readPending);
  connect(&socket_, &QAbstractSocket::errorOccurred, this, &SlaveSyncController::socketFailed);
}

// The timers' callbacks capture this, so none may be left waiting when the controller goes.
SlaveSyncController::~SlaveSyncController() { cancelAll(); }

// Seconds since the epoch of the timers' clock. Clocks and timestamps in messages are subtracted
// from it, so it only makes sense while master and slave count from the same epoch.
double SlaveSyncController::nowSeconds() const {
  return std::chrono::duration<double>(timers_.now().time_since_epoch()).count();
}

// Runs a step later, unless cancelAll began another run or stop came in between. The callback
// needs its own id to leave runTimers_, but start returns the id only after the callback has been
// made; the shared pointer bridges that.
void SlaveSyncController::scheduleInRun(std::chrono::milliseconds delay, void (SlaveSyncController::*step)()) {
  const std::uint64_t run = run_;
  auto id = std::make_shared<PlaybackTimers::Id>(0);
  *id = timers_.start(delay, [this, run, step, id] {
    runTimers_.erase(*id);
    if (run != run_ || stopped_) return;
    (this->*step)();
  });
  runTimers_.insert(*id);
}

// Puts an action on a timer. A named slot holds one waiting action, so a new "play" cancels the
// "play" before it and the latest announcement counts; with an empty name actions stand side by
// side. The replaced action is dropped before the waiting ones are counted. Once
// kMaxPendingActions wait, the new action is refused and nothing is returned.
std::optional<PlaybackTimers::Id> SlaveSyncController::scheduleAction(double delay, std::function<void()> action,
                                                                      std::string slot) {
  if (!slot.empty()) {
    auto it = actionSlots_.find(slot);
    if (it != actionSlots_.end()) dropAction(it->second);
  }
  if (actionTimers_.size() >= kMaxPendingActions) {
    logRefusal(SyncRefusal::tooManyPending);
    return std::nullopt;
  }
  auto id = std::make_shared<PlaybackTimers::Id>(0);
  *id = timers_.start(delayOf(delay), [this, id, slot, action = std::move(action)] {
    // The bookkeeping is cleared before the action runs, since the action may schedule into the
    // same slot. The slot's entry goes only if it still names this timer and not a successor.
    actionTimers_.erase(*id);
    if (!slot.empty()) {
      auto it = actionSlots_.find(slot);
      if (it != actionSlots_.end() && it->second == *id) {
        actionSlots_.erase(it);
        std::erase(unshownComponentSlots_, slot);
      }
    }
    if (stopped_) return;
    action();
  });
  actionTimers_.insert(*id);
  if (!slot.empty()) actionSlots_[slot] = *id;
  return *id;
}

void SlaveSyncController::dropAction(PlaybackTimers::Id id) {
  timers_.cancel(id);
  actionTimers_.erase(id);
  for (auto it = actionSlots_.begin(); it != actionSlots_.end(); ++it) {
    if (it->second != id) continue;
    // Has to come before the slot's own erase, which destroys the name looked for here.
    std::erase(unshownComponentSlots_, it->first);
    actionSlots_.erase(it);
    break;
  }
}

// Stops the old slide from ending by itself, so that it stays until its replacement comes. The
// hold is bounded by the slide's own duration plus the margin, counted from the first
// announcement: a 10 s slide is released 10 s and the margin later. A duration that is not finite
// counts as 0.
void SlaveSyncController::holdForReplacement(SlideViewModel& old) {
  // Entries of destroyed slides go here. A released entry stays while its slide exists, which is
  // what keeps the slide from being held a second time.
  std::erase_if(held_, [](const Hold& hold) { return hold.slide.isNull(); });
  // Held once: more announcements neither extend the bound nor hold it again once it ran out.
  for (const Hold& hold : held_) {
    if (hold.slide == &old) return;
  }
  // A replacement that does not come in time does not keep the slide for good; a slide whose
  // bound cannot wait is not held at all.
  const double own = std::isfinite(old.duration()) ? std::clamp(old.duration(), 0.0, kMaxSyncDelaySeconds) : 0.0;
  QPointer<SlideViewModel> slide(&old);
  const auto bound = scheduleAction(own + kHoldMarginSeconds, [this, slide] {
    for (Hold& hold : held_) {
      if (hold.slide != slide || hold.released) continue;
      hold.released = true;
      if (slide) slide->releaseDurationTimer();
    }
  });
  if (!bound) return;
  old.holdDurationTimer();  // the old slide no longer advances by itself
  held_.push_back({QPointer<SlideViewModel>(&old), false});
}

std::size_t SlaveSyncController::heldSlides() const {
  return std::count_if(held_.begin(), held_.end(), [](const Hold& hold) { return hold.slide && !hold.released; });
}

// Ends the current run. Raising run_ makes step and world-sync callbacks that captured the old
// number return without effect; then the step, action, watchdog and world-sync timers are
// cancelled. restart does not call this, so announced changes survive a renewal of the socket.
void SlaveSyncController::cancelAll() {
  ++run_;
  for (PlaybackTimers::Id id : runTimers_) timers_.cancel(id);
  runTimers_.clear();
  for (PlaybackTimers::Id id : actionTimers_) timers_.cancel(id);
  actionTimers_.clear();
  actionSlots_.clear();
  unshownComponentSlots_.clear();
  if (returnTimer_) timers_.cancel(*returnTimer_);
  returnTimer_.reset();
  if (worldTimer_) timers_.cancel(*worldTimer_);
  worldTimer_.reset();
}

// Opens the input. In world-sync mode it makes the reader once and starts its timer, and ready_
// stays false as there is no socket to watch. Otherwise it binds the port and joins the group; if
// either fails, the state turns to SLAVE_ERROR and restart tries again after kSyncRetryPause.
void SlaveSyncController::setup() {
  ready_ = false;
  if (settings::sync_world.get()) {
    // The world-sync document is read instead; no socket.
    if (!worldReader_) {
      if (std::optional<QUrl> base = WorldSyncReader::configuredBase())
        worldReader_ = std::make_unique<WorldSyncReader>(*base, key_.get(),
                                                         [this](WorldSyncDocument d) { applyWorldSyncDocument(d); });
    }
    // An unusable key stops this source too, as receiveSyncData drops each datagram then.
    if (worldReader_ && !key_.unusable()) startWorldTimer();
    return;
  }
  const QHostAddress group(QString::fromLatin1(kSyncGroupAddress));
  // While this is set readPending and socketFailed leave errors alone, so a failed bind is
  // reported once, below, and does not bring a second restart through interrupted.
  settingUp_ = true;
  // The flags let other sockets on this machine share the port. The group is joined only after the
  // bind succeeded.
  const bool joined = socket_.bind(QHostAddress::AnyIPv4, kSyncPort,
                                   QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint) &&
                      socket_.joinMulticastGroup(group);
  settingUp_ = false;
  if (!joined) {
    DDLogCloud("SYNC: " + socket_.errorString().toStdString() + ", casused sync to fail setup", LogLevel::alert,
               std::nullopt, true, false);
    control_.current().setSyncState(SYNC_STATE::SLAVE_ERROR);
    // Closed here, so that the later restart finds the socket unconnected and goes straight to
    // setup.
    socket_.close();
    scheduleInRun(kSyncRetryPause, &SlaveSyncController::restart);
    return;
  }
  // Done after the bind, when there is a descriptor. readPending takes each datagram's age from
  // these stamps.
  stampDatagramArrivals(socket_.socketDescriptor());
  ready_ = true;
  LOG_VERBOSE("done creating syncsocket");
}

// Needs two passes when the socket is open: the first closes it and comes back after
// kSyncClosePause, the second finds it unconnected and calls setup. Waiting steps are cancelled
// first, so several requests for a restart end in one. Clearing stopped_ makes this the way back
// after stop as well.
void SlaveSyncController::restart() {
  stopped_ = false;
  for (PlaybackTimers::Id id : runTimers_) timers_.cancel(id);
  runTimers_.clear();
  if (socket_.state() != QAbstractSocket::UnconnectedState) {
    socket_.close();
    ready_ = false;
    scheduleInRun(kSyncClosePause, &SlaveSyncController::restart);
    return;
  }
  setup();
}

// Drops the timers, the document's tasks and the holds but leaves the socket open. Datagrams are
// still read from it, and receiveSyncData throws them away while stopped_ is set.
void SlaveSyncController::stop() {
  cancelAll();
  timerList_.clear();
  // A slide whose end was held for a replacement that is now cancelled ends by itself again;
  // else it would stay on screen for good.
  for (const Hold& hold : held_) {
    if (hold.slide && !hold.released) hold.slide->releaseDurationTimer();
  }
  held_.clear();
  stopped_ = true;
  doReplaceNext_ = false;
}

// A one-shot timer that is started again after each poll. The setting is used as an interval in
// seconds, despite its name: 5 polls every five seconds, and zero or less counts as 1. It is read
// at each start, so a changed value applies from the next round.
void SlaveSyncController::startWorldTimer() {
  const double frequency = settings::sync_download_frequency.get();
  const double interval = frequency > 0 ? frequency : 1.0;
  if (worldTimer_) timers_.cancel(*worldTimer_);
  const std::uint64_t run = run_;
  worldTimer_ = timers_.start(delayOf(interval), [this, run] {
    worldTimer_.reset();
    if (run != run_ || stopped_) return;
    pollWorldSync();
    // Not renewed if something during the poll already started a timer or ended the run.
    if (!worldTimer_ && run == run_ && !stopped_) startWorldTimer();
  });
}

// Polls at once and starts the interval over, so the next regular poll comes a full interval from
// now.
void SlaveSyncController::refreshWorldSync() {
  if (stopped_ || !worldReader_) return;
  pollWorldSync();
  startWorldTimer();
}

void SlaveSyncController::pollWorldSync() {
  const std::string identifier = expectedIdentifier();
  // Without an identifier there is no master to wait for, so the watchdog is cancelled instead of
  // reporting a lost one.
  if (identifier.empty()) {
    if (returnTimer_) timers_.cancel(*returnTimer_);
    returnTimer_.reset();
    return;
  }
  const std::optional<std::string> segment = worldSyncPathSegment(identifier);
  if (!segment) {
    const TimePoint now = timers_.now();
    // An unfit identifier is refused again at each poll, hence the limit on the warning.
    if (!lastIdentifierLog_ || now - *lastIdentifierLog_ >= kRefusalLogInterval) {
      lastIdentifierLog_ = now;
      LOG_WARNING("world sync identifier refused: it must be one path segment of at most {} bytes", kMaxSyncIdBytes);
    }
    return;
  }
  worldReader_->poll(*segment);
}

// Brings the waiting tasks in line with the document. With A and B waiting and a document that
// lists B and C, B keeps its timer, C is applied and A is cancelled. Tasks are matched by uuid
// through timerList_.
void SlaveSyncController::applyWorldSyncDocument(const WorldSyncDocument& document) {
  if (stopped_) return;
  // The same document again brings nothing new.
  if (document.uuid == previousID_) return;
  const double now = nowSeconds();
  // At now = 111 a document stamped 100 gives -11 and is refused, one stamped 102 gives -9 and is
  // taken. A document without a timestamp skips this check.
  if (document.timestamp && *document.timestamp - now < -10.0) {
    // Stale: its tasks are not applied, and the watchdog runs out if nothing newer comes.
    if (document.uuid != lastStaleUuid_) ++staleInARow_;
    lastStaleUuid_ = document.uuid;
    const TimePoint at = timers_.now();
    // The same stale document read again does not raise the count. It takes five new ones in a
    // row, with no fresh one between, so a single late upload brings no warning.
    if (staleInARow_ >= 5 && (!lastStaleLog_ || at - *lastStaleLog_ >= kTwoMastersLogInterval)) {
      lastStaleLog_ = at;
      LOG_WARNING("world sync documents keep coming {:.1f} s old: check the clocks of master and slave",
                  now - *document.timestamp);
    }
    return;
  }
  staleInARow_ = 0;
  previousID_ = document.uuid;
  // Timers of tasks that ran are gone from the list.
  std::erase_if(timerList_, [this](const auto& entry) { return !actionTimers_.contains(entry.second); });
  std::set<std::string> pending;
  for (const auto& [uuid, id] : timerList_) pending.insert(uuid);
  for (const SyncMessage& task : document.tasks) {
    // Checked before each task, in case applying the one before stopped the controller.
    if (stopped_) return;
    if (pending.erase(task.uuid()) > 0) continue;  // scheduled already, still waiting
    // A status says what the master showed when it was made, up to an interval before the upload:
    // a slide this player started since then is newer than the status, not one to replace.
    std::optional<double> reference = document.timestamp;
    // With a document made at 100 and a status from 97 the reference is 97, so a slide that
    // started here at 98 is kept.
    if (task.action() == SyncMessage::syncid_status && reference && std::isfinite(task.timestamp()) &&
        task.timestamp() > 0)
      reference = std::min(*reference, task.timestamp());
    applyWorldSyncTask(task, task.timestamp(), reference);
  }
  // What the master no longer announces does not happen.
  for (const std::string& uuid : pending) {
    auto it = timerList_.find(uuid);
    if (it == timerList_.end()) continue;
    timers_.cancel(it->second);
    actionTimers_.erase(it->second);
    timerList_.erase(it);
  }
}

// Checks one task, turns its moment into a delay and hands it on with forceReplace set, so a
// status acts at once instead of waiting for a second one. A timer that comes back is filed under
// the task's uuid, which is how later documents recognize or cancel it.
void SlaveSyncController::applyWorldSyncTask(const SyncMessage& task, double time,
                                             std::optional<double> referenceTime) {
  if (std::optional<SyncRefusal> refusal = checkSyncMessage(task)) {
    logRefusal(*refusal);
    return;
  }
  const double now = nowSeconds();
  // For a time code the value is a position, not a delay: 20 s stamped 3 s ago at rate 1 gives 23.
  // For other tasks it is the seconds left until their moment.
  const double value = task.action() == SyncMessage::component_timecode
                           ? task.timecode() + (now - task.timestamp()) * task.playbackrate()
                           : time - now;
  // A moment that passed is not run late; one more than an hour ahead is no plan of a master.
  if (!std::isfinite(value) || value > kMaxSyncDelaySeconds) {
    logRefusal(SyncRefusal::badDelay);
    return;
  }
  // A status describes what is on now, so it is applied although its moment has passed.
  if (value <= 0 && task.action() != SyncMessage::syncid_status) return;
  if (FrameLog* log = FrameLog::instance()) {
    log->received(syncActionName(task.action()), task.syncid(), task.uuid());
    // The frame log pairs the slide this starts with the master's announcement of it.
    if (task.action() == SyncMessage::replace_composition || task.action() == SyncMessage::play_composition)
      log->noteCause(task.syncid(), task.uuid());
  }
  const std::optional<PlaybackTimers::Id> timer = handleSyncPacket(task, referenceTime, true, value);
  if (!timer || task.uuid().empty()) return;
  if (auto it = timerList_.find(task.uuid()); it != timerList_.end()) {
    timers_.cancel(it->second);
    actionTimers_.erase(it->second);
  }
  timerList_[task.uuid()] = *timer;
}

// Empties the queue in one go, with a buffer sized for each datagram so that none is cut short.
// Each is handed on with its sender and the time it waited in the socket.
void SlaveSyncController::readPending() {
  bool read = false;
  while (socket_.hasPendingDatagrams()) {
    read = true;
    const qint64 size = socket_.pendingDatagramSize();
    // The reported size is negative when no datagram can be measured; the lower bound keeps the
    // buffer's size valid.
    QByteArray bytes(static_cast<qsizetype>(std::max<qint64>(size, 0)), Qt::Uninitialized);
    QHostAddress from;
    const qint64 n = socket_.readDatagram(bytes.data(), bytes.size(), &from);
    if (n < 0) break;
    receiveSyncData(std::string_view(bytes.constData(), static_cast<std::size_t>(n)), from,
                    lastDatagramAge(socket_.socketDescriptor()).value_or(0.0));
  }
  // Readable with nothing to read: a socket that can no longer receive says so only this way.
  if (read || settingUp_ || stopped_ || !ready_) return;
  if (auto fault = socketReceiveFault(static_cast<int>(socket_.socketDescriptor()))) interrupted(*fault);
}

std::string SlaveSyncController::expectedIdentifier() const {
  if (const auto& dynamic = control_.dynamicSyncIdentifier()) return *dynamic;
  return settings::sync_identifier.get();
}

// Takes a datagram through reading, the replay check and the identifier check before anything acts
// on it. `waited` is how many seconds it lay in the socket before it was read.
void SlaveSyncController::receiveSyncData(std::string_view bytes, const QHostAddress& from, double waited) {
  if (stopped_ || key_.unusable()) return;
  SyncDatagram datagram = readSyncDatagram(bytes, key_.get());
  if (!datagram.message) {
    logRefusal(*datagram.refusal);
    return;
  }
  const SyncMessage& message = *datagram.message;
  // The guard is asked only with a group key set. It comes before the identifier check, so
  // readable messages for other groups pass through it as well.
  if (key_.get() != nullptr) {
    switch (replayGuard_.admit(message.uuid(), message.clock(), nowSeconds())) {
      case SyncReplayGuard::Verdict::fresh: break;
      case SyncReplayGuard::Verdict::replayed: logRefusal(SyncRefusal::replayed); return;
      case SyncReplayGuard::Verdict::clockOff: logRefusal(SyncRefusal::clockOff); return;
    }
  }
  // A message for another group is dropped without a log line, unlike the refusals above.
  if (message.identifier() != expectedIdentifier()) return;
  if (FrameLog* log = FrameLog::instance()) {
    log->received(syncActionName(message.action()), message.syncid(), message.uuid());
    if (message.action() == SyncMessage::replace_composition || message.action() == SyncMessage::play_composition)
      log->noteCause(message.syncid(), message.uuid());
  }
  noteMaster(message, from);
  // What this number means depends on the action: for a change it is the seconds to wait, for a
  // component_timecode the video's position. Only the position is moved on below: 12.00 s that
  // waited 0.04 s at rate 1 becomes 12.04 s.
  double delay = message.timecode();
  // A time code is the master's position as it went out: its video played on while the datagram
  // waited here, which on a busy main thread takes tens of milliseconds, a difference the slave
  // would otherwise correct as its own.
  if (message.action() == SyncMessage::component_timecode && waited > 0 && message.playbackrate() > 0 &&
      message.playbackrate() <= kVideoSyncMaxRate)
    delay += waited * message.playbackrate();
  handleSyncPacket(message, std::nullopt, false, delay);
}

// setup reports its own errors, and interrupted clears ready_, so a burst of errors leads to one
// restart.
void SlaveSyncController::socketFailed(QAbstractSocket::SocketError error) {
  if (settingUp_ || stopped_ || !ready_ || error == QAbstractSocket::TemporaryError) return;
  interrupted(socket_.errorString().toStdString());
}

// Leaves waiting actions and the watchdog running: a change already announced still comes while
// the socket is renewed.
void SlaveSyncController::interrupted(const std::string& error) {
  DDLogCloud("sync interrupted with error " + error, LogLevel::notice, std::nullopt, true, false);
  control_.current().setSyncState(SYNC_STATE::SLAVE_ERROR);
  ready_ = false;
  // After the socket's own report: the restart closes it and sets it up again a second later.
  scheduleInRun(std::chrono::milliseconds(0), &SlaveSyncController::restart);
}

// The limit is kept for each reason separately, so a flood of one does not hide another.
// World-sync tasks and refused actions are reported through here too.
void SlaveSyncController::logRefusal(SyncRefusal refusal) {
  const TimePoint now = timers_.now();
  auto it = lastRefusalLog_.find(refusal);
  if (it != lastRefusalLog_.end() && now - it->second < kRefusalLogInterval) return;
  lastRefusalLog_[refusal] = now;
  LOG_WARNING("sync datagram dropped: {}", toString(refusal));
}

// Remembers when each address last sent a status. The caller has checked the identifier by then,
// so two addresses left within kMasterMemory are two masters of this group. The sender's own entry
// was just renewed and stays.
void SlaveSyncController::noteMaster(const SyncMessage& message, const QHostAddress& from) {
  if (message.action() != SyncMessage::syncid_status || from.isNull()) return;
  const TimePoint now = timers_.now();
  const std::string address = from.toString().toStdString();
  masters_[address] = now;
  std::erase_if(masters_, [&](const auto& entry) { return now - entry.second > kMasterMemory; });
  if (masters_.size() < 2) return;
  if (lastTwoMastersLog_ && now - *lastTwoMastersLog_ < kTwoMastersLogInterval) return;
  lastTwoMastersLog_ = now;
  std::string names;
  for (const auto& [name, seen] : masters_) names += (names.empty() ? "" : ", ") + name;
  LOG_WARNING("two sync masters send for the group {}: {}", expectedIdentifier(), names);
}

const PlayNode* SlaveSyncController::findGroup(const std::string& syncId) const {
  if (syncId.empty()) return nullptr;
  return control_.groupBySyncId(syncId);
}

// Searches the slides of all three layers and returns each match, since one sync id can be on show
// more than once. The pointers hold only while those slides do, so timed actions call this again
// when they fire.
std::vector<SlaveSyncController::ShownComponent> SlaveSyncController::findComponents(const std::string& syncId) const {
  std::vector<ShownComponent> found;
  if (syncId.empty()) return found;
  for (Timeline t : {Timeline::foreground, Timeline::main, Timeline::background}) {
    SlideViewModel* model = control_.current().layer(t).model();
    if (model == nullptr) continue;
    const std::vector<PlaybackComponent*> components = model->componentModels();
    for (std::size_t i = 0; i < components.size(); ++i) {
      // The view state belongs to the component at the same index. It can be null, which callers
      // check.
      if (components[i]->content().syncId == syncId) found.push_back({model, components[i], model->viewState(i)});
    }
  }
  return found;
}

// Datagrams carry no reference time, so their components pass. With a reference of 100, a slide
// started at 99.5 passes and one started at 100.5 does not.
bool SlaveSyncController::startedBy(const ShownComponent& c, std::optional<double> referenceTime) {
  // A component whose slide started after the message was made is not what the message meant.
  if (!referenceTime || !c.slide->startTime()) return true;
  return std::chrono::duration<double>(c.slide->startTime()->time_since_epoch()).count() <= *referenceTime;
}

// Plays or stops the components with this sync id after the delay. The slot joins action and id,
// so a repeated stop replaces the waiting stop but leaves a waiting play of the same component
// alone.
std::optional<PlaybackTimers::Id> SlaveSyncController::scheduleComponentAction(const SyncMessage& m,
                                                                               std::optional<double> referenceTime,
                                                                               double delay) {
  const std::string id = m.syncid();
  const bool play = m.action() == SyncMessage::play_component;
  const std::vector<ShownComponent> shown = findComponents(id);
  // From now on the master's timing counts, not the component's own end.
  for (const ShownComponent& c : shown) {
    if (c.state != nullptr) c.state->cancelChangeTimer();
  }
  // Used for a stop only. Negative values and values that are not finite become 0.
  const double duration = std::isfinite(m.duration()) ? std::clamp(m.duration(), 0.0, kMaxSyncDelaySeconds) : 0.0;
  const std::string slot = std::string(syncActionName(m.action())) + ":" + id;
  // The components are looked up again when the timer fires: the slide may be gone by then.
  const std::optional<PlaybackTimers::Id> timer = scheduleAction(
      delay,
      [this, id, play, referenceTime, duration] {
        for (const ShownComponent& c : findComponents(id)) {
          if (!startedBy(c, referenceTime)) continue;
          if (play) {
            if (c.state != nullptr && (c.state->hidden() || c.state->delayed())) c.state->showNow();
            else c.model->play();
          } else if (c.model->content().outType == animationType::noAnimation) {
            // The inner callback compares this pointer with the components it finds again and does
            // not follow it, as the slide may be gone by then.
            PlaybackComponent* model = c.model;
            // Without an out animation the component stays for the duration and is then finished
            // by a timer of its own; with one, stopOver gets the duration.
            scheduleAction(
                duration,
                [this, id, model] {
                  for (const ShownComponent& still : findComponents(id)) {
                    if (still.model != model) continue;
                    if (still.state != nullptr) still.state->finishNow();
                    else still.model->stop();
                  }
                },
                "finish:" + id);
          } else {
            c.model->stopOver(duration);
          }
        }
      },
      slot);
  // One for a component that is not shown (yet) waits among a few: ids that name nothing shown
  // cost the slave no more, however many come.
  if (timer && shown.empty()) {
    // If this slot was waiting before, scheduleAction already took its old entry out, so a name
    // stands here once and at the end, as the newest.
    unshownComponentSlots_.push_back(slot);
    if (unshownComponentSlots_.size() > kMaxUnshownComponentActions) {
      auto oldest = actionSlots_.find(unshownComponentSlots_.front());
      // dropAction removes the name from the list itself, so popping by hand is left for a name
      // that has no slot.
      if (oldest != actionSlots_.end()) dropAction(oldest->second);
      else unshownComponentSlots_.pop_front();
    }
  }
  return timer;
}

// The first match wins, in the order background, main, foreground. `layer` is written only on a
// match, so the caller's preset stays otherwise.
SlideViewModel* SlaveSyncController::findSlideModel(const std::string& syncId, Timeline* layer) const {
  if (syncId.empty()) return nullptr;
  for (Timeline t : {Timeline::background, Timeline::main, Timeline::foreground}) {
    SlideViewModel* model = control_.current().layer(t).model();
    if (model != nullptr && model->slide() != nullptr && model->slide()->syncId() == syncId) {
      if (layer) *layer = t;
      return model;
    }
  }
  return nullptr;
}

// Where both sources meet. Changes with a moment wait in slots of their own kind; statuses, pauses
// of slides or components and time codes ignore the wait and act on what is shown now. A returned
// timer is one the world-sync path can cancel when a later document no longer lists the task.
std::optional<PlaybackTimers::Id> SlaveSyncController::handleSyncPacket(const SyncMessage& m,
                                                                        std::optional<double> referenceTime,
                                                                        bool forceReplace, double delay) {
  SyncViewControl& info = control_.syncInfo();
  // In milliseconds: a message clock of 50.00 read at 50.03 gives 30. The time the message was on
  // its way is part of it.
  info.clockDiff = (nowSeconds() - m.clock()) * 1000.0;
  // The moment the change is due; skipDiff later tells by how many milliseconds it was missed. A
  // negative delay counts as due now.
  const double fireAt = nowSeconds() + std::max(delay, 0.0);
  switch (m.action()) {
    case SyncMessage::play_composition: {
      // An unknown id is given up at once. The callback captures the id and not this node, because
      // the node may not exist when the timer fires.
      if (findGroup(m.syncid()) == nullptr) return std::nullopt;
      return scheduleAction(
          delay,
          [this, id = m.syncid(), fireAt] {
            const PlayNode* group = findGroup(id);
            if (group == nullptr) return;  // gone with a content load meanwhile
            control_.play(group, std::nullopt, true);
            control_.syncInfo().skipDiff = (nowSeconds() - fireAt) * 1000.0;
          },
          "play");
    }
    case SyncMessage::replace_composition: {
      const PlayNode* group = findGroup(m.syncid());
      if (group == nullptr) return std::nullopt;
      Timeline oldLayer = Timeline::main;
      // from_id names the slide that is to go. If this slave does not show it, nothing is held,
      // but the change is scheduled all the same.
      SlideViewModel* old = findSlideModel(m.from_id(), &oldLayer);
      std::optional<Timeline> oldTimeline;
      if (old != nullptr) {
        holdForReplacement(*old);
        oldTimeline = oldLayer;
      }
      const std::optional<Timeline> layer = timelineOf(*group);
      const bool mainLoop = m.mainloop();
      // The slot carries the timeline's name, so a change for the foreground does not displace one
      // that waits for the main layer.
      const std::optional<PlaybackTimers::Id> id = scheduleAction(
          delay,
          [this, id = m.syncid(), oldTimeline, mainLoop, fireAt] {
            const PlayNode* element = findGroup(id);
            if (element == nullptr) return;
            startSyncedElement(oldTimeline, *element, mainLoop);
            control_.syncInfo().skipDiff = (nowSeconds() - fireAt) * 1000.0;
          },
          "replace:" + std::string(layer ? toString(*layer) : "none"));
      if (!id) return std::nullopt;
      if (!layer) {
        DDLogCloud("tryed to call content that has no timeline, this should not be possible", LogLevel::notice);
        return std::nullopt;
      }
      SlideState& state = control_.current().layer(*layer);
      // The announced slide is made now, so that it is ready when the change comes; one further
      // ahead than that is made when the next announcement of it comes.
      if (group->type() == PlaylistLevel::slide && delay <= SlideViewModel::kPrepareLead + kHoldMarginSeconds)
        state.prepare(group, control_);
      // The change belongs to the slide it replaces. A slave still on an earlier slide (a world
      // sync document brings the status that catches it up and this change together) keeps it
      // past that catch-up: left with the slide it is leaving, it would go with it.
      if (old != nullptr) old->hangSyncAction(*id);
      // A world-sync document lists the change until its moment: scheduled once, and cancelled
      // when the master no longer lists it.
      return id;
    }
    case SyncMessage::stop_composition: {
      // A message with another playback state still takes the "stop" slot: it displaces a waiting
      // stop and then does nothing.
      const bool stop = m.playbackstate() == SyncMessage::stopped;
      scheduleAction(
          delay,
          [this, stop] {
            if (!stop) return;
            control_.current().setTrigger(TriggerKind::SYNC_STOP);
            control_.stop();
          },
          "stop");
      return std::nullopt;
    }
    case SyncMessage::syncid_status: handleStatus(m, referenceTime, forceReplace); return std::nullopt;
    case SyncMessage::pause_composition:
      if (SlideViewModel* model = findSlideModel(m.syncid())) model->pauseSlide();
      return std::nullopt;
    case SyncMessage::resume_composition:
      if (SlideViewModel* model = findSlideModel(m.syncid())) model->resumeSlide();
      return std::nullopt;
    case SyncMessage::master_leave:
      return scheduleAction(
          delay,
          [this] {
            // The watchdog or leaveMaster may have left sync before this fires; leaving again
            // would start the own schedule a second time.
            if (control_.syncInfo().syncing) leaveSync();
          },
          "leave");
    case SyncMessage::play_component:
    case SyncMessage::stop_component: return scheduleComponentAction(m, referenceTime, delay);
    case SyncMessage::pause_component:
    case SyncMessage::resume_component:
      for (const ShownComponent& c : findComponents(m.syncid())) {
        if (!startedBy(c, referenceTime)) continue;
        if (m.action() == SyncMessage::pause_component) c.model->pause(true);
        else c.model->resume();
      }
      return std::nullopt;
    case SyncMessage::component_timecode: {
      bool applied = false;
      for (const ShownComponent& c : findComponents(m.syncid())) {
        if (!startedBy(c, referenceTime)) continue;
        // A video the master plays already is shown at once, then positioned.
        auto waiting = [&c] { return c.state != nullptr && (c.state->hidden() || c.state->delayed()); };
        if (waiting()) c.state->showNow();
        // Still waiting after showNow: there is nothing to position yet, so it gets no time and
        // does not count as applied.
        if (waiting()) continue;
        c.model->applyMasterTime(delay, m.playbackrate());
        applied = true;
      }
      // A time code that reached no component does not keep the watchdog from running out.
      if (applied) restartReturnTimer();
      return std::nullopt;
    }
    case SyncMessage::current_composition:
    case SyncMessage::out_animation_start:
    case SyncMessage::pause_video: return std::nullopt;
    default:
      // Unnamed numbers change nothing.
      return std::nullopt;
  }
}

// Compares what the master shows with what is shown here. An id on one of the layers restarts the
// watchdog. A known id that is missing is started, but from datagrams only at the second status in
// a row: the first sets doReplaceNext_, the second acts and clears it. An ordinary change has that
// long to arrive by itself. Unknown ids are passed over.
void SlaveSyncController::handleStatus(const SyncMessage& m, std::optional<double> referenceTime, bool forceReplace) {
  bool replace = false;
  for (const std::string& entry : m.statusid()) {
    if (entry.empty()) continue;
    if (findSlideModel(entry) != nullptr) {
      restartReturnTimer();
      continue;
    }
    const PlayNode* group = findGroup(entry);
    if (group == nullptr) continue;
    if (!doReplaceNext_ && !forceReplace) {
      replace = true;
      continue;
    }
    if (referenceTime) {
      // The main slide began after the status was made, so the status is out of date; the break
      // skips its remaining ids too.
      const SlideViewModel* main = control_.current().observableMainSlide().model();
      if (main != nullptr && main->startTime() &&
          std::chrono::duration<double>(main->startTime()->time_since_epoch()).count() > *referenceTime)
        break;
    }
    // Copied because the message may be gone by the time the action runs.
    const double clock = m.clock();
    const double timestamp = m.timestamp();
    if (FrameLog* log = FrameLog::instance()) log->noteCause(entry, m.uuid());
    scheduleAction(
        0,
        [this, entry, clock, timestamp] {
          const PlayNode* element = findGroup(entry);
          if (element == nullptr) return;
          control_.syncInfo().clockDiff = (nowSeconds() - clock) * 1000.0;
          startSyncedElement(std::nullopt, *element, false);
          control_.syncInfo().skipDiff = (nowSeconds() - timestamp) * 1000.0;
          restartReturnTimer();
        },
        "status:" + entry);
  }
  doReplaceNext_ = replace;
}

// Marks the player as led by the master, with its own scheduler inactive. leaveSync sets the same
// five values the other way, so a value added to one belongs in the other.
void SlaveSyncController::enterSyncMode() {
  control_.syncInfo().syncing = true;
  CurrentState& current = control_.current();
  current.setSyncState(SYNC_STATE::SLAVE_OK);
  current.setPlayerState(PLAYER_STATE::SYNC);
  current.setSchedulerState(SCHEDULER_STATE::INACTIVE);
  current.setTrigger(TriggerKind::SYNC);
}

// Each sign of the master enters sync mode and grants another kWatchdog. The old timer is
// cancelled first, so one watchdog runs at a time. Its callback carries its own id for the check
// in returnTimerFired.
void SlaveSyncController::restartReturnTimer() {
  enterSyncMode();
  if (returnTimer_) timers_.cancel(*returnTimer_);
  auto id = std::make_shared<PlaybackTimers::Id>(0);
  *id = timers_.start(kWatchdog, [this, id] { returnTimerFired(*id); });
  returnTimer_ = *id;
}

void SlaveSyncController::returnTimerFired(PlaybackTimers::Id id) {
  if (returnTimer_ != id) return;  // an older watchdog
  returnTimer_.reset();
  // After a master_leave the watchdog still runs, as leaveSync does not cancel it; it ends here
  // without leaving a second time.
  if (!control_.syncInfo().syncing) return;
  DDLogCloud("No Connection to Master for 12 Seconds", LogLevel::failure, std::nullopt, true, false);
  // Own playback comes first, then a new input: a socket that fell silent without an error is
  // closed and bound again.
  leaveSync();
  restart();
}

// The states are set before play, so the own schedule starts with syncing off and the scheduler
// active.
void SlaveSyncController::leaveSync() {
  CurrentState& current = control_.current();
  current.setSyncState(SYNC_STATE::SLAVE_ERROR);
  control_.syncInfo().syncing = false;
  current.setPlayerState(PLAYER_STATE::NONE);
  current.setSchedulerState(SCHEDULER_STATE::ACTIVE);
  current.setTrigger(TriggerKind::NONE);
  control_.play();  // the own schedule takes over (the background controller's too)
}

// Unlike the watchdog's path this does not restart the input. It goes on listening, so a later
// status or time code can bring the player back into sync mode.
void SlaveSyncController::leaveMaster() {
  if (returnTimer_) timers_.cancel(*returnTimer_);
  returnTimer_.reset();
  leaveSync();
}

// Ends the wait for a master without starting the own schedule; the player and scheduler states
// set by enterSyncMode stay as they are.
void SlaveSyncController::stayWithoutMaster() {
  if (returnTimer_) timers_.cancel(*returnTimer_);
  returnTimer_.reset();
  control_.syncInfo().syncing = false;
}

// Puts an announced element where it belongs. A program, or an element under a leading parent,
// enters sync mode and goes through the control's play. Another one is set directly on a side
// layer, and only if that layer already shows the element's timeline; if neither does, nothing
// happens.
void SlaveSyncController::startSyncedElement(std::optional<Timeline> timeline, const PlayNode& element,
                                             bool restartLayers) {
  CurrentState& current = control_.current();
  const PlayNode* parent = element.parent();
  if ((parent != nullptr && parent->leading()) || element.type() == PlaylistLevel::program) {
    enterSyncMode();
    control_.syncInfo().slideID = element.syncId();
    // The content level is used only when the replaced slide's layer is known and the main layer
    // is not in the middle of a change. A status passes no layer and so gets the slide level.
    const PlaylistLevel level =
        current.observableMainSlide().replacing() || !timeline ? PlaylistLevel::slide : PlaylistLevel::content;
    control_.play(&element, level, false);
    // Set from the message's mainloop on a replacement; a status passes false and leaves the side
    // layers as they are.
    if (!restartLayers) return;
    restartSideLayer(Timeline::foreground);
    restartSideLayer(Timeline::background);
    return;
  }
  SlideState& fg = current.observableForegroundSlide();
  SlideState& bg = current.observableBackgroundSlide();
  if (parent == timelineShownOn(fg)) {
    if (!fg.replacing()) {
      fg.setElement(&element, false, control_);
      return;
    }
  }
  if (parent == timelineShownOn(bg) && !fg.replacing()) bg.setElement(&element, false, control_);
}

// Sets a side layer back to the first element of its timeline. A timeline in loop mode runs on,
// and a layer in the middle of a change is left to finish it. With no timeline, or one without
// children, the element handed over is null.
void SlaveSyncController::restartSideLayer(Timeline side) {
  SlideState& layer = control_.current().layer(side);
  const PlayNode* timeline = timelineShownOn(layer);
  if (timeline != nullptr && timeline->mode() == PlaybackType::loop) return;
  if (layer.replacing()) return;
  const PlayNode* first = timeline != nullptr && timeline->childCount() > 0 ? timeline->child(0) : nullptr;
  layer.setElement(first, false, control_);
}

}  // namespace oblanto
