/*
 * Drives what the player shows: a request for a playlist element, a component id, a swipe or the
 * end of a slide becomes slides set on the main, foreground and background layers. walker_ decides
 * which slide comes next, current_ holds the layers and the player state, and scope_, the level of
 * the last element played, bounds the automatic steps. startProgram fills every layer of a
 * program, while showOnLayer changes one. A controller with a main_ is nested: it ignores the bare
 * play() and passes touch timer calls up.
 */
#include "playback/play_control.h"

#include <algorithm>
#include <cmath>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "core/identity/serial_number.h"
#include "playback/model/template_data.h"
#include "playback/view_state.h"

namespace oblanto {

PlayControl::PlayControl(PlaybackEnvironment env, QObject* parent)
    : QObject(parent), env_(std::move(env)), walker_(env_.random) {
  // Every layer change is a playback change for whoever follows along.
  for (Timeline t : kStartOrder) {
    connect(&current_.layer(t), &SlideState::modelChanged, this, [this] { emit playbackChanged(); });
  }
  connect(&current_, &CurrentState::swiped, this, &PlayControl::handleSwipe);
  // A prepared slide points into the tree it was made from.
  connect(&current_.playlistState(), &PlaylistState::playlistsChanged, this, [this] {
    for (Timeline t : kStartOrder) current_.layer(t).discardPrepared();
  });
  updateMustacheData();
}

// The other constructor finishes before this body starts, so the signals are already connected
// when the roots are set. The roots are given to this controller, while the media library, and the
// volume if the environment brings none, are taken from main.
PlayControl::PlayControl(PlaybackEnvironment env, PlaylistState::Roots playlists, PlayControl* main, QObject* parent)
    : PlayControl(std::move(env), parent) {
  main_ = main;
  // A nested controller follows the player's one volume level.
  if (env_.volumeState == nullptr && main != nullptr) env_.volumeState = main->env_.volumeState;
  current_.playlistState().setPlaylists(std::move(playlists));
  if (main != nullptr) current_.mediaLibrary = main->current_.mediaLibrary;
}

PlayControl::~PlayControl() {
  if (touchTimeoutTimer_) env_.timers->cancel(*touchTimeoutTimer_);
  // The layers go before the scheduler and the trees they point into.
  for (Timeline t : kStartOrder) current_.layer(t).clear();
}

TimeZone PlayControl::timeZone() const { return env_.timeZone ? env_.timeZone() : TimeZone::current(); }

const PlayNode* PlayControl::findGroup(const std::string& id) const {
  for (const auto& root : playlists())
    if (const PlayNode* hit = root->findGroup(id)) return hit;
  return nullptr;
}

const PlayNode* PlayControl::findGroupByName(const std::string& name) const {
  for (const auto& root : playlists())
    if (const PlayNode* hit = root->findGroupByName(name)) return hit;
  return nullptr;
}

const PlayNode* PlayControl::findGroupBySyncId(const std::string& syncId) const {
  for (const auto& root : playlists())
    if (const PlayNode* hit = root->findGroupBySyncId(syncId)) return hit;
  return nullptr;
}

// Returns the address of the entry in the root list, not a new owner, so the pointer must not be
// kept across a change of that list. A node from a tree that is not among the roots gives null.
const std::shared_ptr<const PlayNode>* PlayControl::rootOf(const PlayNode* node) const {
  while (node != nullptr && node->parent() != nullptr) node = node->parent();
  for (const auto& root : playlists())
    if (root.get() == node) return &root;
  return nullptr;
}

// The order counts: findComponentModel takes the first match, so with equal ids a component of the
// main slide wins over one in the foreground.
std::vector<PlaybackComponent*> PlayControl::currentComponentModels() const {
  std::vector<PlaybackComponent*> out;
  for (Timeline t : {Timeline::main, Timeline::foreground, Timeline::background}) {
    if (const SlideViewModel* model = current_.layer(t).model()) {
      for (PlaybackComponent* c : model->componentModels()) out.push_back(c);
    }
  }
  return out;
}

// Looks for the topmost component under a point, searching the foreground before the main layer
// and the background last.
PlaybackComponent* PlayControl::componentAt(double x, double y) const {
  for (Timeline t : {Timeline::foreground, Timeline::main, Timeline::background}) {
    const SlideViewModel* model = current_.layer(t).model();
    if (model == nullptr) continue;
    const auto components = model->componentModels();
    std::vector<std::size_t> order(components.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted instead of the pointers, because viewState needs the original position.
    // Equal z values keep their model order: z of 1, 5, 5 gives the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return components[a]->z() > components[b]->z(); });
    for (std::size_t i : order) {
      const ViewState* state = model->viewState(i);
      // A hidden or delayed component lets the point through to what lies beneath it. One without
      // a view state is still tested.
      if (state != nullptr && (state->hidden() || state->delayed())) continue;
      if (components[i]->hitTest(x, y)) return components[i];
    }
  }
  return nullptr;
}

// Each property is searched through all layers before the next one is tried, so an id match in the
// background beats a name match on the main slide. The kind comes last as the loosest match.
PlaybackComponent* PlayControl::findComponentModel(const std::string& id) const {
  const auto models = currentComponentModels();
  for (auto* m : models)
    if (m->id() == id) return m;
  for (auto* m : models)
    if (m->name() == id) return m;
  for (auto* m : models)
    if ((!m->content().rfid.empty() && m->content().rfid == id) || m->selectRFIDEntry(id)) return m;
  for (auto* m : models)
    if (m->kind() == id) return m;
  return nullptr;
}

void PlayControl::resetRFIDData(std::initializer_list<Timeline> layers) {
  for (Timeline t : layers) {
    if (const SlideViewModel* model = current_.layer(t).model()) {
      for (PlaybackComponent* c : model->componentModels()) c->resetRFIDData();
    }
  }
}

// The start is posted to the timer service, and calls made before it runs merge into one.
void PlayControl::play() {
  if (main_ != nullptr) return;  // a secondary controller plays only what it is given
  if (playPending_) return;
  playPending_ = true;
  env_.timers->post([this] {
    // Cleared before playback starts, so that a play() made during it can queue another run.
    playPending_ = false;
    regularPlayback();
  });
}

// Active schedules take over completely: the start setting and the homepage matter only when there
// are none.
void PlayControl::regularPlayback() {
  if (scheduler_ && scheduler_->hasActiveSchedules()) {
    current_.setSchedulerState(SCHEDULER_STATE::ACTIVE);
    scheduler_->checkSchedules();
    return;
  }
  current_.setSchedulerState(SCHEDULER_STATE::INACTIVE);
  playOnStart();
}

void PlayControl::playOnStart() {
  // A last group that no longer exists or has nothing valid to show falls through to the homepage.
  if (settings::playOnStart.get() == "last") {
    const std::string last = settings::lastPlayed.get();
    if (!last.empty()) {
      if (const PlayNode* group = findGroup(last); group != nullptr && play(group, std::nullopt, false)) {
        current_.setPlayerState(PLAYER_STATE::LASTPLAYED);
        return;
      }
    }
  }
  // The homepage: the first root, through its first valid channel and program.
  if (playlists().empty()) return;
  // A play that is not manual leaves the player state alone, so the state is set here, after
  // success.
  if (play(playlists().front().get(), std::nullopt, false)) {
    current_.setPlayerState(PLAYER_STATE::HOMEPAGE);
  } else {
    LOG_WARNING("nothing valid to play on the homepage {}", playlists().front()->name());
  }
}

// Resolves the element to a program, layer and slide, then shows them. A failed resolve changes
// nothing. The result is true only if the target layer holds a model afterwards, so false can also
// come back after the program has been switched.
bool PlayControl::play(const PlayNode* element, std::optional<PlaylistLevel> level, bool manual) {
  if (element == nullptr) return false;
  const TimePoint t = now();
  std::string error;
  auto start = walker_.resolve(*element, t, &error);
  if (!start) {
    if (element->type() == PlaylistLevel::slide && error == "slide has no timeline") {
      DDLogCloud("tryed to call content that has no timeline, this should not be possible", LogLevel::notice);
    }
    LOG_INFO("not playing {}: {}", element->id(), error);
    return false;
  }
  Timeline target = start->layer.value_or(Timeline::main);
  // One layer is replaced alone only when content is asked for and its program is already on; the
  // other layers then carry on. Without a level, as from playOnStart, the whole program starts
  // anew.
  if (level == PlaylistLevel::content && start->program == current_.observableProgram().program() && start->layer) {
    showOnLayer(*start->layer, start->slide);
    resetRFIDData({*start->layer});
  } else {
    startProgram(*start->program, start->layer, start->slide);
    resetRFIDData({Timeline::main, Timeline::foreground, Timeline::background});
  }
  if (manual) markManual(element);
  // The scope comes from the element itself, not from the level passed in. slideDurationEnded and
  // prepareNextSlide use it for later steps.
  scope_ = *element->type();
  mainLoop_ = false;
  return current_.layer(target).model() != nullptr;
}

bool PlayControl::play(const std::string& id, std::optional<PlaylistLevel> level, bool manual) {
  // A component already on show is played in place, without a look at rfidMap.
  if (PlaybackComponent* model = findComponentModel(id)) {
    model->play();
    return true;
  }
  auto it = current_.rfidMap.find(id);
  if (it == current_.rfidMap.end() || it->second.empty()) return false;
  RandomBelow pick = env_.random ? env_.random : systemRandom();
  // Several nodes can share one id, and one is drawn at random. The list is not empty here, so
  // pick gets at least 1 and must return an index below it.
  const PlayNode* node = it->second[pick(it->second.size())];
  if (!play(node, level, manual)) return false;
  // The slide just set may itself hold a component with this id, which is then started too.
  // Finding none is not a failure.
  if (PlaybackComponent* model = findComponentModel(id)) model->play();
  return true;
}

void PlayControl::startProgram(const PlayNode& program, std::optional<Timeline> startLayer,
                               const PlayNode* startSlide) {
  // Set before the layers, because each layer change can emit playbackChanged and a listener
  // should then read the new program.
  current_.observableProgram().setProgram(&program);
  const TimePoint t = now();
  for (Timeline layer : kStartOrder) {
    const PlayNode* timeline = program.sibling(layer);
    if (timeline == nullptr) {
      // Without this the slide of the previous program would stay on a layer the new program does
      // not use.
      current_.layer(layer).clear();
      continue;
    }
    // An empty startLayer equals no layer, so each timeline then begins with its first valid
    // slide. With a start layer, only that one takes the given slide.
    const PlayNode* slide = layer == startLayer ? startSlide : walker_.firstChild(*timeline, t);
    showOnLayer(layer, slide);
  }
}

void PlayControl::showOnLayer(Timeline layer, const PlayNode* slide) {
  current_.layer(layer).setElement(slide, false, *this);
}

void PlayControl::clearAll() {
  for (Timeline t : {Timeline::foreground, Timeline::main, Timeline::background}) current_.layer(t).clear();
}

void PlayControl::markManual(const PlayNode* node) {
  current_.setPlayerState(PLAYER_STATE::MANUAL);
  // A null node still switches the state to manual but has no sync id to send.
  if (node != nullptr) sendManualSyncPacket(node->syncId(), settings::sync_action_delay.get());
}

void PlayControl::stop(std::optional<Trigger> trigger) {
  if (trigger) current_.setTrigger(*trigger);
  if (syncController_ && syncController_->isMaster()) syncController_->sendMasterLeave();
  if (touchTimeoutTimer_) env_.timers->cancel(*touchTimeoutTimer_);
  touchTimeoutTimer_.reset();
  menuState_.setLevel(nullptr);
  // The changes are collected in a copy and handed over in one setState.
  PlaybackState state = current_.state();
  state.playerState = PLAYER_STATE::STOP;
  state.schedulerState = SCHEDULER_STATE::INACTIVE;
  // A trigger passed in or left from earlier is kept; only NONE becomes STOP.
  if (state.trigger.kind == TriggerKind::NONE) state.trigger = TriggerKind::STOP;
  current_.setState(state);
  if (current_.observableProgram().program() != nullptr) current_.observableProgram().setProgram(nullptr);
  clearAll();
  if (env_.clearFlingos) env_.clearFlingos();
}

void PlayControl::pause() {
  for (Timeline t : {Timeline::foreground, Timeline::main, Timeline::background}) {
    if (SlideViewModel* model = current_.layer(t).model()) model->pauseSlide();
  }
}

void PlayControl::resume() {
  for (Timeline t : {Timeline::foreground, Timeline::main, Timeline::background}) {
    if (SlideViewModel* model = current_.layer(t).model()) model->resumeSlide();
  }
}

void PlayControl::slideDurationEnded(SlideViewModel& model) {
  SlideState& layer = current_.layer(model.timeline());
  // An end reported by a model that is no longer on its layer is ignored, otherwise it would skip
  // the slide that replaced it.
  if (layer.model() != &model || model.slide() == nullptr) return;
  stepForward(*model.slide(), model.timeline(), scope_, false, false);
}

void PlayControl::prepareNextSlide(SlideViewModel& model) {
  SlideState& layer = current_.layer(model.timeline());
  if (layer.model() != &model || model.slide() == nullptr) return;
  // The next slide is looked up with the same scope slideDurationEnded will use, so the prepared
  // one fits the later step. The last argument is true when the duration is not finite.
  layer.prepare(walker_.peekNext(*model.slide(), model.timeline(), scope_, now()), *this,
                !std::isfinite(model.duration()));
}

// Answers from the model's own slide and layer. Unlike prepareNextSlide, it does not require the
// model to be the one now on the layer.
std::optional<PeekedStep> PlayControl::nextForSync(const SlideViewModel& model) const {
  if (model.slide() == nullptr) return std::nullopt;
  return walker_.peekStep(*model.slide(), model.timeline(), scope_, now());
}

// Moves a layer to what follows the slide within the scope. The step leads either to another
// program, which restarts all layers, or to a slide on this layer alone. Timed ends and manual
// steps both pass through here; only manual ones set the manual state and send a sync packet.
void PlayControl::stepForward(const PlayNode& slide, Timeline layer, PlaylistLevel scope, bool stopAtEnd,
                              bool manual) {
  const TimePoint t = now();
  auto step = walker_.next(slide, layer, scope, stopAtEnd, t);
  if (!step) return;  // the end of the scope: the slide stays
  const PlayNode* shown = step->slide;
  if (step->program != nullptr) {
    startProgram(*step->program, std::nullopt, nullptr);
    const SlideViewModel* main = current_.observableMainSlide().model();
    // startProgram chose the first slide by itself, so the one shown is read back from the main
    // layer for the sync packet.
    shown = main != nullptr ? main->slide() : nullptr;
    mainLoop_ = false;
  } else {
    showOnLayer(layer, step->slide);
    if (layer == Timeline::main) {
      mainLoop_ = step->mainLoop;
      if (step->mainLoop) {
        // A main loop restarts the side layers, except a looping timeline or one being replaced.
        const PlayNode* program = current_.observableProgram().program();
        for (Timeline side : {Timeline::background, Timeline::foreground}) {
          const PlayNode* timeline = program != nullptr ? program->sibling(side) : nullptr;
          if (timeline == nullptr || timeline->mode() == PlaybackType::loop || current_.layer(side).replacing()) {
            continue;
          }
          // Side layers start again from their first slide that is valid at the time taken at the
          // top, so the whole step works with one moment.
          showOnLayer(side, walker_.firstChild(*timeline, t));
        }
      }
    }
  }
  if (layer == Timeline::main && current_.observableMainSlide().model() == nullptr) {
    // Nothing in the timeline may play any more: go back to regular playback once.
    LOG_WARNING("no playable slide left after {}", slide.id());
    // play() only posts, so regular playback begins after this call has returned and cannot
    // recurse into it.
    play();
  }
  if (manual) markManual(shown);
}

void PlayControl::playNextSlide(const PlayNode* slide, PlaylistLevel level, bool stopAtEnd, bool manual) {
  if (slide == nullptr) return;
  // The step runs on the layer of the slide's own timeline, or on main if it has none.
  stepForward(*slide, timelineOf(*slide).value_or(Timeline::main), level, stopAtEnd, manual);
}

void PlayControl::playPreviousSlide(PlaylistLevel level, bool stopAtEnd, bool manual) {
  const SlideViewModel* model = current_.observableMainSlide().model();
  if (model == nullptr || model->slide() == nullptr) return;
  auto step = walker_.previous(*model->slide(), level, stopAtEnd, now());
  if (!step) return;
  // When the step leads back into another program, main starts at the slide the walker chose and
  // the other layers at their first valid one.
  if (step->program != nullptr) startProgram(*step->program, Timeline::main, step->slide);
  else if (step->slide != nullptr) showOnLayer(Timeline::main, step->slide);
  mainLoop_ = false;
  if (manual) markManual(step->slide);
}

void PlayControl::playFallback() {
  if (fallback_) return;  // already in fallback: never loop on it
  const std::string id = settings::fallbackGroup.get();
  if (!id.empty()) {
    if (const PlayNode* group = findGroup(id); group != nullptr && play(group, std::nullopt, false)) {
      // Recorded only after the group has started; if it cannot play, the web fallback below takes
      // over.
      fallback_ = Fallback{Fallback::Kind::group, now()};
      return;
    }
  }
  // The web fallback shows the homepage under its own state.
  fallback_ = Fallback{Fallback::Kind::web, now()};
  if (!playlists().empty()) play(playlists().front().get(), std::nullopt, false);
  // Set even if no homepage slide could be shown.
  current_.setPlayerState(PLAYER_STATE::WEBCONTENT_IN_HOMEPAGE);
}

// During a fallback this ends it and asks for regular playback, leaving component errors alone.
// Otherwise playback goes on and only components with an error are reset.
void PlayControl::retryConnection() {
  if (fallback_) {
    fallback_.reset();
    play();
    return;
  }
  for (PlaybackComponent* model : currentComponentModels()) {
    if (model->hasError()) model->clearError();
  }
}

void PlayControl::addToManualPlayHistory(const PlayNode*) {}

void PlayControl::menuButtonPressed() {}

void PlayControl::startTouchTimeoutTimer() {
  if (main_ != nullptr) main_->startTouchTimeoutTimer();
}

void PlayControl::cancelTouchTimeoutTimer() {
  // A nested controller hands the call up to its main controller, so the timer cancelled is that
  // one's.
  if (main_ != nullptr) return main_->cancelTouchTimeoutTimer();
  if (touchTimeoutTimer_) env_.timers->cancel(*touchTimeoutTimer_);
  touchTimeoutTimer_.reset();
}

void PlayControl::handleSwipe(double dx, double dy) {
  const double ax = std::abs(dx);
  const double ay = std::abs(dy);
  // A swipe counts as vertical when it is more than twice as high as wide and longer than 100:
  // (30, 120) passes with 30 < 60. (150, 40) goes on as a horizontal swipe, while (80, 60) is too
  // short to do anything.
  if (ax < ay / 2 && ay > 100) {
    // The Flingo selection belongs to the hand-over subsystem; nothing to show here yet.
    if (settings::enableFlingoSelection.get()) LOG_DEBUG("flingo selection {}", dy >= 50 ? "shown" : "hidden");
    return;
  }
  if (!(ay < ax) || !settings::swipeEnabled.get()) return;
  auto sound = [this] {
    if (env_.playSound) env_.playSound("swoosh", settings::volumeLevel.get());
  };
  if (dx > 100) {
    sound();
    startTouchTimeoutTimer();
    // Set before the step, so the playback change it causes already carries the touch trigger.
    current_.setTrigger(TriggerKind::TOUCH);
    playPreviousSlide(PlaylistLevel::slide, false, true);
  } else if (dx <= -100) {
    sound();
    startTouchTimeoutTimer();
    const SlideViewModel* main = current_.observableMainSlide().model();
    // With no slide on the main layer there is nothing to step from, and the trigger stays as it
    // was.
    if (main != nullptr && main->slide() != nullptr) {
      current_.setTrigger(TriggerKind::TOUCH);
      playNextSlide(main->slide(), PlaylistLevel::slide, false, true);
    }
  }
}

void PlayControl::setState(const nlohmann::json& values) {
  if (values.is_object()) {
    for (auto it = values.begin(); it != values.end(); ++it) {
      const auto path = statePath(it.key());
      if (path.empty()) {
        LOG_DEBUG("ignoring template state key without a path: \"{}\"", it.key());
        continue;
      }
      // Stored twice: mustacheData_ makes the value count at once, and stateData_ keeps it for
      // updateMustacheData, which builds mustacheData_ anew from its sources.
      mergeAtPath(stateData_, path, it.value());
      mergeAtPath(mustacheData_, path, it.value());
    }
  }
  // Components are refreshed even if the values were empty or not an object.
  for (Timeline t : kStartOrder) {
    if (SlideViewModel* model = current_.layer(t).model()) model->refreshComponents();
  }
}

void PlayControl::updateMustacheData() {
  const std::string serial = env_.serialNumber ? env_.serialNumber() : getSerialNumber();
  mustacheData_ = buildTemplateData(serial, settings::playerData.get(), settings::playerMetaData.get(),
                                    settings::appMetaData.get(), stateData_);
  for (Timeline t : kStartOrder) {
    if (SlideViewModel* model = current_.layer(t).model()) model->refreshComponents();
  }
}

void PlayControl::sendManualSyncPacket(const std::string& syncId, double delay) {
  // Only the master of a sync group sends; for others the call does nothing.
  if (!syncController_ || !syncController_->isMaster()) return;
  syncController_->sendManualSyncPacket(syncId, delay);
}

// The previous scheduler is destroyed here and playback is not restarted. With a null one, the
// next regularPlayback goes to playOnStart.
void PlayControl::replaceScheduler(std::unique_ptr<Scheduler> scheduler) { scheduler_ = std::move(scheduler); }

}  // namespace oblanto
