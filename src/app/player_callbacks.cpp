/*
 * Carries requests from worker threads to the playback controller on the main thread, through one
 * shared MainThreadGate. Requests that need an answer run a lambda with the gate's call and wait
 * for it to fill a local; the others are posted and return at once. Lambdas that use the
 * controller test its pointer on the main thread, because the controller may be destroyed first.
 * The object handed to the content downloads shares the gate and can outlive the callbacks. Once
 * the gate is closed, a query returns the default its local started with.
 */
#include "app/player_callbacks.h"

#include "ads/advertising_app.h"
#include "app/player_monitoring_view.h"
#include "base/logging/log.h"
#include "components/component_services.h"
#include "components/component_view_model.h"
#include "core/volume/volume_state.h"
#include "platform/location/hb_location_service.h"
#include "playback/main_play_control.h"
#include "tasks/hb_task_handler.h"
#include "tasks/model/free_form_value.h"
#include "tasks/model/task_records.h"

namespace oblanto {
namespace {

using PlayBy = PlayerTaskHooks::PlayBy;

// Must run on the main thread. For a name or an id, a group wins over a component found under the
// same key. For a component, true says only that its play() was called.
bool playOnMain(MainPlayControl& control, PlayBy by, const std::string& key) {
  if (by == PlayBy::rfid) return control.play(key, PlaylistLevel::slide, true);
  const PlayNode* group = by == PlayBy::name ? control.findGroupByName(key) : control.findGroup(key);
  if (group) return control.play(group, PlaylistLevel::slide, true);
  if (PlaybackComponent* model = control.findComponentModel(key)) {
    model->play();
    return true;
  }
  return false;
}

// Exact, case-sensitive match. Other text, the empty one included, gives none; setTrigger then
// logs an error and leaves the trigger as it is.
std::optional<TriggerKind> triggerFromText(const std::string& text) {
  if (text == "CLOUD_PLAY") return TriggerKind::CLOUD_PLAY;
  if (text == "CLOUD_STOP") return TriggerKind::CLOUD_STOP;
  if (text == "NONE") return TriggerKind::NONE;
  return std::nullopt;
}

}  // namespace

// The reload after publishing and the progress on screen: shared with the downloads, it holds the
// gate and its own guarded view of the controller.
class PlayerCallbacks::ContentOnScreen final : public ContentReloader, public DownloadProgressDisplay {
 public:
  ContentOnScreen(std::shared_ptr<MainThreadGate> gate, MainPlayControl& control) : gate_(std::move(gate)), control_(&control) {}

  // Returns once the new content plays (or the player quits).
  void reloadContent() override {
    const bool reloaded = gate_->callAndWait([this](std::function<void()> done) {
      // Without a controller done must still be called, or the waiting worker would wait for a
      // load that never starts.
      if (!control_) return done();
      // The callbacks may be gone when the load ends: the callback keeps only its own pointer.
      control_->reload([control = control_, done] {
        // This pointer copy turns null if the controller is destroyed during the load; the count
        // is then logged as 0.
        LOG_INFO("content reloaded: {} content groups loaded", control ? control->playlists().size() : 0);
        done();
      });
    });
    if (!reloaded) LOG_INFO("content reload dropped: the player is quitting");
  }

  void setDownloadProgress(double fraction) override {
    // The lambda owns copies of the pointer and the fraction, so it does not need this object when
    // it finally runs.
    gate_->post([control = control_, fraction] {
      if (control) control->frontStates().setDownloadProgress(fraction);
    });
  }

 private:
  std::shared_ptr<MainThreadGate> gate_;
  QPointer<MainPlayControl> control_;  // read on the main thread only
};

// The gate is declared first in the class and is therefore built first; the content object and the
// monitoring view both take a share of it.
PlayerCallbacks::PlayerCallbacks(MainPlayControl& control, VolumeState& volume)
    : gate_(std::make_shared<MainThreadGate>()),
      control_(&control),
      content_(std::make_shared<ContentOnScreen>(gate_, control)),
      volume_(volume),
      monitoringView_(std::make_unique<PlayerMonitoringView>(gate_, control, [] {
        // The location service starts with the first read that wants a position.
        auto fix = HBLocationService::shared().lastLocation();
        return fix ? std::optional<GeoPosition>(GeoPosition{fix->latitude, fix->longitude}) : std::nullopt;
      })) {}

// The gate is closed before the members go, because the downloads may still hold content_ and
// would otherwise go on reaching playback through it.
PlayerCallbacks::~PlayerCallbacks() { close(); }

// This and progressDisplay() return the same object through two interfaces; the caller's share
// keeps that object and its gate alive.
std::shared_ptr<ContentReloader> PlayerCallbacks::reloader() { return content_; }
std::shared_ptr<DownloadProgressDisplay> PlayerCallbacks::progressDisplay() { return content_; }

bool PlayerCallbacks::play(PlayBy by, const std::string& key) {
  bool played = false;
  // The result stays false when the gate is closed or the controller is gone, so a caller cannot
  // tell these cases from an unknown key.
  gate_->call([&] { played = control_ && playOnMain(*control_, by, key); });
  return played;
}

void PlayerCallbacks::setTrigger(const std::string& text) {
  // The text is parsed on the calling thread, so an unknown one costs no wait for the main thread.
  const auto kind = triggerFromText(text);
  if (!kind) {
    LOG_ERROR("unknown trigger {} from a task", text);
    return;
  }
  gate_->call([&] {
    if (control_) control_->current().setTrigger(Trigger(*kind));
  });
}

void PlayerCallbacks::stopPlayback() {
  gate_->call([&] {
    if (control_) control_->stop();  // also the background control
  });
}

void PlayerCallbacks::setInfobarVisible(bool visible) {
  gate_->call([&] {
    if (control_) control_->frontStates().setInfobarVisible(visible);
  });
}

void PlayerCallbacks::setOnScreenMenuEnabled(bool enabled) {
  gate_->call([&] {
    if (control_) control_->menuState().setEnabled(enabled);
  });
}

bool PlayerCallbacks::hasContent() {
  bool content = false;
  gate_->call([&] { content = control_ && !control_->playlists().empty(); });
  return content;
}

std::optional<TimePoint> PlayerCallbacks::nextContentStart() {
  std::optional<TimePoint> next;
  gate_->call([&] {
    if (!control_) return;
    // None can therefore mean a closed gate, no controller, no scheduler or no coming start.
    if (Scheduler* scheduler = control_->scheduler()) next = scheduler->nextStartDate();
  });
  return next;
}

void PlayerCallbacks::activateScheduler() {
  gate_->call([&] {
    if (!control_) return;
    // The state is set before the check, so that checkSchedules() already runs with ACTIVE. It is
    // set even when there is no scheduler to check.
    control_->current().setSchedulerState(SCHEDULER_STATE::ACTIVE);
    if (Scheduler* scheduler = control_->scheduler()) scheduler->checkSchedules();
  });
}

void PlayerCallbacks::inputEvent(double x, double y) {
  gate_->call([&] {
    if (!control_) return;
    // Without a size source the area counts as 0 by 0, and every input maps to the point 0, 0.
    // With 1920 by 1080, the fractions 0.5 and 0.25 give 960 and 270.
    const auto [width, height] = contentSize_ ? contentSize_() : std::pair<double, double>{0, 0};
    const double px = x * width;
    const double py = y * height;
    // The cast gives null both for an empty spot and for a component that is not a
    // ComponentViewModel; both end in the log line.
    auto* model = dynamic_cast<ComponentViewModel*>(control_->componentAt(px, py));
    if (model == nullptr) {
      LOG_INFO("input event at {:.3f}, {:.3f} of the player's picture: no component there", x, y);
      return;
    }
    // The component gets the point in coordinates of the content area, not relative to its own
    // corner.
    model->handleTap(px, py);
  });
}

// The volume is held apart from the controller, so this needs no test of control_, but the
// VolumeState must outlive this object.
void PlayerCallbacks::setPlayerVolume(float level, std::chrono::duration<double> fade) {
  // On the main thread: the volume's own immediate change waits for it, unguarded.
  gate_->call([&] { volume_.setVolume(level, fade); });
}

void PlayerCallbacks::updateMustacheData() {
  gate_->post([this] {
    if (control_) control_->updateMustacheData();
  });
}

void PlayerCallbacks::loadAdvertisingSettings() {
  gate_->post([this] {
    // The environment's function is optional, and calling an empty std::function throws, hence the
    // second test.
    if (control_ && control_->environment().loadAdvertisingSettings) control_->environment().loadAdvertisingSettings();
  });
}

bool PlayerCallbacks::startAppContentDownload(const std::string& appName, const UpdateAppContentTask& task,
                                              HBTaskHandler& handler) {
  std::shared_ptr<AdvertisingApp> app;
  // Only the lookup runs on the main thread. The shared pointer it yields keeps the app alive
  // while the update is prepared and started on the calling thread.
  gate_->call([&] {
    if (!control_) return;
    const auto& find = ComponentServices::of(*control_).findAdvertisingApp;
    if (find) app = std::dynamic_pointer_cast<AdvertisingApp>(find(appName));
  });
  if (!app) return false;
  AppContentTask update;
  update.uuid = task.uuid;
  // The definition as it came: its values are merged into the app's template values.
  update.definition = freeFormObjectAsRead(task.definition);
  // The app's reports carry the task as the server sent it, with the app's counters; they reach
  // the handler's actor, and nothing once the handler is gone.
  auto record = std::shared_ptr<const UpdateAppContentTask>(static_cast<UpdateAppContentTask*>(task.clone().release()));
  app->startContentUpdate(std::move(update), [reporter = handler.statusReporter(), record](
                                                 const AppContentTask& state, const std::string& message, int done) {
    // Each report starts from a fresh copy of the record, so the shared one stays as the server
    // sent it and only the four counters below differ.
    UpdateAppContentTask copy = *record;
    copy.progress.bytesTotal = state.progress.bytesTotal;
    copy.progress.bytesContentgroupTotal = state.progress.bytesContentgroupTotal;
    copy.progress.bytesDownloaded = state.progress.bytesDownloaded;
    copy.progress.percent = state.progress.percent;
    reporter->reportTaskStatus(copy, message, done);
  });
  // True means the update was handed to the app, not that it has finished; its outcome arrives
  // through the reports.
  return true;
}

void PlayerCallbacks::restartSync() {
  gate_->post([this] {
    if (control_) control_->restartSync();
  });
}

void PlayerCallbacks::refreshPlayerWindow() {
  gate_->post([this] {
    if (control_) control_->player().toggleRefresh();
  });
}

void PlayerCallbacks::setRegistered(bool registered) { LOG_INFO("player registered: {}", registered); }

void PlayerCallbacks::reload() {
  gate_->post([this] {
    // No completion callback here: the heartbeat does not learn when the load ends, unlike a
    // download, which waits in reloadContent().
    if (control_) control_->reload();
  });
}

void PlayerCallbacks::loadAdSchedulers() {
  gate_->post([this] {
    if (control_ && control_->environment().loadAdSchedulers) control_->environment().loadAdSchedulers();
  });
}

}  // namespace oblanto
