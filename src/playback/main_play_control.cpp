/*
 * Loads the content groups, swaps the finished trees in and starts regular playback unless the
 * machine sleeps. A request goes from reload() through a posted task to runContentLoad(), whose
 * worker fills a ContentLoad that finishContentLoad() then consumes; loading_ and loadQueued_ keep
 * loads from overlapping. The history, the RFID map and the sync index hold raw pointers into the
 * trees, so each swap has to empty or rebuild them. Play, stop, pause and resume also go to the
 * background control when there is one.
 */
#include "playback/main_play_control.h"

#include <algorithm>
#include <future>
#include <system_error>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "content/model/media_type.h"
#include "core/files/hb_file_management_helper.h"
#include "playback/model/schedule_type.h"
#include "playlist/model/epg_data.h"

namespace oblanto {

MainPlayControl::MainPlayControl(PlaybackEnvironment env, QObject* parent) : PlayControl(std::move(env), parent) {}

MainPlayControl::~MainPlayControl() = default;

void MainPlayControl::start() {
  if (env_.cacheCleanup) env_.cacheCleanup();
  restartSync();
  std::string source;
  if (settings::startWithoutContent.get()) source = "local";
  else if (settings::managedConfiguration.startWithoutContent()) source = "mdm";
  if (!source.empty()) {
    // Only the load of the start sequence is skipped: reload() does not look at withoutContent_
    // and still loads.
    withoutContent_ = true;
    DDLogCloud("Started without Content, because of " + source + " setting", LogLevel::notice);
    return;
  }
  // The first load starts at once rather than on the next turn, so that nothing waits for it.
  if (loading_ || loadQueued_) {
    // A load requested before start() is already posted or running; reload() joins the posted one
    // or queues one more after the running one.
    reload();
  } else {
    runContentLoad();
  }
}

void MainPlayControl::reload(std::function<void()> done) {
  // Kept even when the request joins a queued one: three calls before a load starts give one load
  // and three callbacks.
  if (done) waiting_.push_back(std::move(done));
  // Loads run one after another; a request during a load runs once after it.
  if (loadQueued_) return;
  loadQueued_ = true;
  if (!loading_) postContentLoad();  // else the load in flight starts it when it is done
}

void MainPlayControl::postContentLoad() {
  env_.timers->post([this] {
    // Lowered before the load starts, so that a reload() made while it runs queues another load
    // instead of being dropped.
    loadQueued_ = false;
    runContentLoad();
  });
}

std::shared_ptr<const PlayNode> MainPlayControl::loadContentgroup(const std::string& name,
                                                                  const std::filesystem::path& groups) {
  if (!env_.loadGroup) return nullptr;
  return env_.loadGroup(name, groups);
}

// What the worker of a content load hands to the main thread.
struct MainPlayControl::ContentLoad {
  std::optional<std::filesystem::path> folder;
  PlaylistState::Roots roots;
  std::vector<SchedulesFile> schedules;  // one per root
  std::shared_ptr<const MediaType> mediaLibrary;
  PlaylistState::Roots retired;  // freed on the worker: a large tree takes long to free
};

void MainPlayControl::runContentLoad() {
  loading_ = true;
  // Callbacks are taken at the start, so one added while this load runs waits for the next load,
  // which is the one that sees its request.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  if (env_.loadAdSchedulers) env_.loadAdSchedulers();

  auto load = std::make_shared<ContentLoad>();
  load->folder = env_.contentDirectory ? std::optional(env_.contentDirectory()) : HBFileManagementHelper::contentDirectory();
  if (!load->folder) LOG_WARNING("no content folder: nothing to load");
  load->retired = std::move(retired_);
  retired_.clear();
  // The groups decoded now register the guides to load; those of groups no longer loaded go.
  EPGData::shared().clear();
  // Decoding, the files and the media library are read off the main thread, which goes on
  // playing the old content; only the swap runs on it.
  auto work = [load, loadGroup = env_.loadGroup] {
    load->retired.clear();
    // The media library is read beside the decoding.
    std::future<std::shared_ptr<const MediaType>> library =
        std::async(std::launch::async, [folder = load->folder]() -> std::shared_ptr<const MediaType> {
          return std::make_shared<const MediaType>(folder ? MediaType::build(*folder) : MediaType{});
        });
    if (load->folder) decodeGroups(*load, loadGroup);
    // get() waits for the library read, so the result is complete before the main thread receives
    // it; an exception from the read is rethrown here.
    load->mediaLibrary = library.get();
  };
  auto done = [this, load, waiting = std::move(waiting)]() mutable { finishContentLoad(*load, std::move(waiting)); };
  if (env_.offMainThread) {
    env_.offMainThread(std::move(work), std::move(done));
  } else {
    // Without a runner for other threads both halves run right here, and the load is finished when
    // runContentLoad() returns.
    work();
    done();
  }
}

void MainPlayControl::decodeGroups(ContentLoad& load, const ContentGroupLoader& loadGroup) {
  const std::filesystem::path& groups = *load.folder;
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(groups, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, so that an entry whose type cannot be read is merely skipped. An
    // error in ec ends the listing, but the names found so far are still loaded.
    std::error_code typeError;
    if (it->is_directory(typeError)) names.push_back(it->path().filename().string());
  }
  if (ec) LOG_WARNING("cannot list the content folder {}: {}", groups.string(), ec.message());
  // The directory iterator promises no order; sorting makes the order of the roots repeatable. It
  // compares characters, so "group10" comes before "group2".
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!loadGroup) break;
    if (auto root = loadGroup(name, groups)) {
      const auto path = root->path();
      // Pushed for each root, empty when the root has no path, because finishContentLoad() pairs
      // schedules[i] with roots[i]. A name that gives no tree adds to neither list.
      load.schedules.push_back(path ? readSchedulesFile(*path) : SchedulesFile{});
      load.roots.push_back(std::move(root));
    }
  }
  if (load.roots.empty()) LOG_WARNING("no content group to play in {}", groups.string());
}

void MainPlayControl::finishContentLoad(ContentLoad& load, std::vector<std::function<void()>> waiting) {
  if (env_.loadEPGData) env_.loadEPGData();
  current_.mediaLibrary = std::move(load.mediaLibrary);

  // Filled before the swap, since load.roots is moved away below, and installed after it, when
  // those trees are the current playlists.
  auto scheduler = std::make_unique<Scheduler>(*this);
  for (std::size_t i = 0; i < load.roots.size(); ++i) scheduler->loadSchedules(load.roots[i], std::move(load.schedules[i]));

  // Swap in the new content: the layers let go of the old trees first.
  current_.observableProgram().setProgram(nullptr);
  clearAll();
  history_.clear();
  menuState_.forgetLevels();
  walker_.reset();
  syncIdIndex_.clear();
  // Taken before setPlaylists() replaces them. After the third load this holds the trees of the
  // second, which the fourth load passes to its worker.
  retired_ = current_.playlistState().playlists();
  current_.playlistState().setPlaylists(std::move(load.roots));
  replaceScheduler(std::move(scheduler));
  buildRfidMap();
  buildSyncIdIndex();
  updateMustacheData();
  // Read before playback, the signal and the callbacks run. A reload() made by one of those posts
  // its own load once loading_ is false, and testing loadQueued_ only at the end would post a
  // second load for the same request. If a request is already queued, theirs joins it.
  const bool askedDuringLoad = loadQueued_;
  loading_ = false;

  if (env_.isSleeping && env_.isSleeping()) {
    LOG_INFO("contentdownload while sleeping, not starting to play");
  } else {
    regularPlayback();
  }
  emit contentLoaded();
  for (auto& done : waiting) done();
  if (askedDuringLoad) postContentLoad();
}

void MainPlayControl::buildRfidMap() {
  current_.rfidMap.clear();
  std::function<void(const PlayNode&)> visit = [&](const PlayNode& node) {
    // Several nodes may share an RFID, so each one is kept, in pre-order, unlike the sync index,
    // which keeps one node per id.
    if (!node.rfid().empty()) current_.rfidMap[node.rfid()].push_back(&node);
    for (std::size_t i = 0; i < node.childCount(); ++i) {
      if (const PlayNode* c = node.child(i)) visit(*c);
    }
  };
  for (const auto& root : playlists()) visit(*root);
}

void MainPlayControl::buildSyncIdIndex() {
  // A slave looks up every id of every datagram: once per load, not a tree search per datagram.
  syncIdIndex_.clear();
  std::function<void(const PlayNode&)> visit = [&](const PlayNode& node) {
    if (!node.syncId().empty()) syncIdIndex_.emplace(node.syncId(), &node);  // the first in pre-order stays
    for (std::size_t i = 0; i < node.childCount(); ++i) {
      if (const PlayNode* c = node.child(i)) visit(*c);
    }
  };
  for (const auto& root : playlists()) visit(*root);
}

// Gives null for an unknown id. The node belongs to the loaded trees, so callers should look it up
// again after a reload rather than keep it.
const PlayNode* MainPlayControl::groupBySyncId(const std::string& syncId) const {
  auto it = syncIdIndex_.find(syncId);
  return it == syncIdIndex_.end() ? nullptr : it->second;
}

void MainPlayControl::restartSync() {
  // Returns at once; the controller is made in a task.
  env_.timers->post([this] {
    // The old controller is stopped and destroyed before its successor is made, so the two never
    // exist side by side.
    if (syncController_) syncController_->stop();
    syncController_.reset();
    if (settings::sync_enabled.get() && !manuelSyncOff_ && env_.makeSyncController) {
      syncController_ = env_.makeSyncController(settings::sync_master.get());
      if (syncController_ && !syncController_->isMaster()) syncController_->restart();
    } else {
      current_.setSyncState(SYNC_STATE::NONE);
    }
  });
}

void MainPlayControl::play() {
  PlayControl::play();
  if (backgroundControl_) backgroundControl_->play();
}

void MainPlayControl::stop(std::optional<Trigger> trigger) {
  PlayControl::stop(trigger);
  if (backgroundControl_) backgroundControl_->stop();
}

void MainPlayControl::pause() {
  PlayControl::pause();
  if (backgroundControl_) backgroundControl_->pause();
}

void MainPlayControl::resume() {
  PlayControl::resume();
  if (backgroundControl_) backgroundControl_->resume();
}

void MainPlayControl::sleep() {
  // Set first because stop() is called without a trigger of its own here.
  current_.setTrigger(TriggerKind::STOP_BY_SLEEP);
  stop();
}

void MainPlayControl::wake() {
  current_.setState(PlaybackState{PLAYER_STATE::NONE, SCHEDULER_STATE::ACTIVE, Trigger(TriggerKind::NONE)});
  current_.setTrigger(TriggerKind::WAKE_UP_FROM_SLEEP);
  play();
}

void MainPlayControl::addToManualPlayHistory(const PlayNode* previous) {
  if (previous == nullptr) return;
  const SlideViewModel* shown = current_.observableMainSlide().model();
  // The slide on screen is not recorded, otherwise "back" would lead to the slide already showing.
  if (shown != nullptr && shown->slide() == previous) return;
  history_.push_back(previous);
  // A 51st entry drops the oldest from the front, while "back" takes the newest from the other
  // end.
  if (history_.size() > kHistoryLimit) history_.pop_front();
  LOG_INFO("added {} to the manual play history", previous->id());
}

void MainPlayControl::playHomeElement() { play(); }

void MainPlayControl::menuButtonPressed() {
  LOG_INFO("Menu Button pressed");
  if (!menuState_.enabled()) {
    LOG_INFO("menu is disabled");
    menuState_.setLevel(nullptr);
    return;
  }
  if (env_.playSound) env_.playSound("menu", settings::volumeLevel.get());
  const SlideViewModel* shown = current_.observableMainSlide().model();
  const std::string action = shown != nullptr && shown->slide() != nullptr ? shown->slide()->menuButtonAction() : "";
  if (action == "back") {
    LOG_INFO("Go Back");
    bool played = false;
    // One press uses up one entry, even if it cannot be played; the fallback is then the home
    // element, not an older entry.
    if (!history_.empty()) {
      const PlayNode* entry = history_.back();
      history_.pop_back();
      current_.setTrigger(TriggerKind::MENU_PLAY);
      played = PlayControl::play(entry, PlaylistLevel::slide, true);
    }
    if (!played) {
      // With an empty history the branch above did not run, so the trigger still has to be set.
      current_.setTrigger(TriggerKind::MENU_PLAY);
      playHomeElement();
    }
    return;
  }
  if (action == "home") {
    LOG_INFO("Go Home");
    current_.setTrigger(TriggerKind::MENU_PLAY);
    playHomeElement();
    return;
  }
  const PlayNode* level = menuState_.level();
  if (level != nullptr) {
    // Each press goes one level up. A channel closes the menu whether or not it has a parent, and
    // so does any other level without one.
    menuState_.setLevel(level->type() == PlaylistLevel::channel ? nullptr : level->parent());
  } else {
    LOG_INFO("Open Menu");
    menuState_.setLevel(current_.observableProgram().program());
  }
}

void MainPlayControl::startTouchTimeoutTimer() {
  const float seconds = settings::touchTimeout.get();
  // Written as a negation so that NaN is turned away too; "seconds <= 0" would let it through to
  // the conversion below.
  if (!(seconds > 0)) return;
  // Cancelled before the off-time test, so a touch during off time also removes the timer of an
  // earlier touch.
  if (touchTimeoutTimer_) env_.timers->cancel(*touchTimeoutTimer_);
  touchTimeoutTimer_.reset();
  if (current_.state().trigger.kind == TriggerKind::STANDBY_STOP) {
    LOG_INFO("Not setting touchtimeout timer because we are in off time");
    return;
  }
  LOG_DEBUG("Resetting touchtimeout timer");
  // Multiplied before truncating, which keeps fractions of a second: 2.5 gives 2500 ms.
  const auto delay = std::chrono::milliseconds(static_cast<long long>(static_cast<double>(seconds) * 1000.0));
  touchTimeoutTimer_ = env_.timers->start(delay, [this] {
    // The timer has fired, so its id is dropped before play(): touchTimeoutArmed() is then already
    // false, and a new timer started from there is not forgotten.
    touchTimeoutTimer_.reset();
    menuState_.setLevel(nullptr);
    current_.setTrigger(TriggerKind::NONE);
    play();
  });
}

}  // namespace oblanto
