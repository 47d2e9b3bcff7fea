/*
 * Builds the playback controller together with all it calls out to, then passes the application's
 * calls on to it. The constructor fills one environment with lambdas, creates the ad schedulers
 * and advertising apps those lambdas use, and only then makes and starts the controller. Since
 * these helpers exist before the controller but read its template values, they check for it at
 * each call. The advertising settings load can run again later and replaces the VIOOH client
 * without two of them overlapping.
 */
#include "app/main_play_control_adapter.h"
#include "app/current_network_path.h"

#include <QTimer>

#include "ads/ad_schedulers.h"
#include "ads/json_query.h"
#include "app/ad_manager_models.h"
#include "app/infobar_sources.h"
#include "base/logging/log.h"
#include "base/settings/managed_configuration.h"
#include "base/settings/settings.h"
#include "components/component_services.h"
#include "content/cache_manager.h"
#include "content/player_management_context.h"
#include "core/files/display_groups_file.h"
#include "core/files/hb_file_management_helper.h"
#include "core/identity/serial_number.h"
#include "core/main_thread.h"
#include "core/network_thread.h"
#include "core/play_log/play_log_collector.h"
#include "factory/default_component_factory.h"
#include "groups/master_sync_controller.h"
#include "groups/slave_sync_controller.h"
#include "groups/world_sync_s3_store.h"
#include "menu/audio.h"
#include "menu/views/menu_overlay_model.h"
#include "menu/views/player_front_view_model.h"
#include "playback/main_play_control.h"
#include "playback/model/group_play_node.h"
#include "playback/play_log_slide_recorder.h"
#include "playback/playback_timers.h"
#include "playback/slide_view_model.h"
#include "playlist/epg_data_loader.h"
#include "programmatic/viooh_app.h"

namespace oblanto {

// The order of the steps matters: each part is made before a raw pointer to it is captured. The
// environment is moved into the controller near the end, so everything must be set on it before
// that.
MainPlayControlAdapter::MainPlayControlAdapter(VolumeState& volume, PlaybackPower power)
    : timers_(std::make_unique<QtPlaybackTimers>()),
      factory_(std::make_unique<DefaultComponentFactory>()),
      playRecorder_(std::make_unique<PlayLogSlideRecorder>(PlayLogCollector::shared())),
      audio_(std::make_unique<Audio>()) {
  PlaybackEnvironment env;
  env.timers = timers_.get();
  env.factory = factory_.get();
  env.playRecorder = playRecorder_.get();
  env.volumeState = &volume;
  // The content root is HBFileManagementHelper's: the shipped default content until registered.
  env.loadGroup = loadGroupPlayNode;
  // A reload decodes on a worker: the show goes on until the new content is swapped in.
  env.offMainThread = [this](std::function<void()> work, std::function<void()> done) {
    // The controller is looked up when the call comes, because control_ is still null while this
    // lambda is made.
    runOffMainThread(std::move(work), std::move(done), control_.get());
  };
  adSchedulers_ = std::make_unique<AdSchedulers>(adSchedulersEnvironment());
  // Ad slots find their content group's scheduler among the loaded ones.
  makeAdSlotsWith(static_cast<DefaultComponentFactory&>(*factory_),
                  [schedulers = adSchedulers_.get()](const std::string& group) { return schedulers->find(group); });
  env.loadAdSchedulers = [this] { adSchedulers_->load(); };
  env.loadAdvertisingSettings = [this] { loadAdvertisingSettings(); };
  // Made before the apps, since advertisingAppEnvironment() copies the raw pointer out of
  // appNetwork_; in the other order the apps would get null.
  appNetwork_ = std::make_unique<NetworkThread>(QStringLiteral("advertising-apps"));
  apps_ = std::make_unique<AdvertisingApps>(advertisingAppEnvironment());
  env.loadEPGData = [] { loadEPGData(); };
  env.cacheCleanup = [] { CacheManager::shared().startCleanup(); };
  // Both branches dereference control_, so this may run only once the controller has been created
  // and stored, not from within its constructor.
  env.makeSyncController = [this](bool master) -> std::unique_ptr<SyncController> {
    if (master) {
      // World sync's store asks the management server for its credentials, signed with the
      // player key, which the heartbeat sets on the apps' signer.
      auto sign = [signer = apps_->signer()](std::string_view bytes) { return signer->sign(bytes); };
      // An interface of whatever type counts as connected here, InterfaceType::other included;
      // only an absent type gives false.
      return std::make_unique<MasterSyncController>(*control_, worldSyncS3StoreMaker(playerManagementContext(sign)),
                                                    [] { return currentInterfaceType().has_value(); });
    }
    return std::make_unique<SlaveSyncController>(*control_);
  };
  // The menu taps, the menu button, the slide swipe and the notifications' named sounds.
  env.playSound = [audio = audio_.get()](const std::string& sound, float volume) { audio->play(sound, volume); };
  // With the default PlaybackPower both functions arrive empty, so whoever calls them has to test
  // them first.
  env.sleepCommand = std::move(power.sleepCommand);
  env.offTime = std::move(power.offTime);
  control_ = std::make_unique<MainPlayControl>(std::move(env));
  LOG_INFO("MainPlayControl created");
  // Dynamic components play the apps' playlists.
  ComponentServices::of(*control_).findAdvertisingApp =
      [apps = apps_.get()](const std::string& name) -> std::shared_ptr<AdvertisingAppSource> {
    return apps->find(name);
  };
  // Started now, not on the first turn of the event loop: the content is decoded while the views
  // are built, and its first slide comes in before the window's first frame.
  control_->start();
}

MainPlayControlAdapter::~MainPlayControlAdapter() {
  // The apps' work ends before the controller whose values it reads.
  alive_.reset();
  // Reset by hand because apps_ is declared before control_: left to the members' reverse order of
  // destruction, the apps would go after the controller. With alive_ already gone, a hop for
  // template values that still arrives on the main thread leaves the controller alone.
  apps_.reset();
}

namespace {

// A text at a path of the managed configuration ("webProxy.host" as {"webProxy": {"host": ...}}).
std::optional<std::string> managedText(const std::string& group, const std::string& key) {
  // The local copy keeps the iterators below valid. A missing group, a group that is not an
  // object, a value that is not text and an empty text all end in nullopt: {"webProxy": {"host":
  // ""}} counts as no proxy host.
  const nlohmann::json config = settings::managedConfiguration.get();
  auto outer = config.find(group);
  if (outer != config.end() && outer->is_object()) {
    auto inner = outer->find(key);
    if (inner != outer->end() && inner->is_string() && !inner->get<std::string>().empty())
      return inner->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

// Called from the constructor before the controller exists, so nothing here may use control_
// directly; the lambdas look at it when they run.
AdvertisingAppEnvironment MainPlayControlAdapter::advertisingAppEnvironment() {
  AdvertisingAppEnvironment env;
  env.externalFolder = [] {
    return HBFileManagementHelper::directory(HBFileManagementHelper::externalFolder,
                                             HBFileManagementHelper::applicationSupportDirectory());
  };
  // The controller's values belong to the main thread.
  env.templateValues = [this, alive = std::weak_ptr<bool>(alive_)] {
    // The empty object is the answer when the adapter is being destroyed or the controller is not
    // there yet, so callers get an object in those cases too.
    nlohmann::json values = nlohmann::json::object();
    // The body writes into this frame by reference, which relies on runOnMainSync returning only
    // after the body is finished.
    runOnMainSync([&] {
      // The alive check has to come first: control_ is reached through the captured adapter, which
      // may be touched only while the flag still exists.
      if (alive.lock() && control_) values = control_->mustacheData();
    });
    return values;
  };
  env.serialNumber = [] { return getSerialNumber(); };
  // The managed configuration is read anew at each call, so a changed value counts from the next
  // call on.
  env.webProxyHost = [] { return managedText("webProxy", "host"); };
  env.extraCaFile = []() -> std::optional<std::filesystem::path> {
    if (auto file = managedText("tls", "extraCaFile")) return std::filesystem::path(*file);
    return std::nullopt;
  };
  env.queryProgram = jsonQueryProgram();
  env.network = appNetwork_.get();
  return env;
}

// Also called before the controller exists, which is why both lambdas that need it read control_
// at call time.
AdSchedulers::Environment MainPlayControlAdapter::adSchedulersEnvironment() {
  AdSchedulers::Environment env;
  env.scheduler.timers = timers_.get();
  env.scheduler.offMainThread = [this](std::function<void()> work, std::function<void()> done) {
    runOffMainThread(std::move(work), std::move(done), control_.get());
  };
  env.scheduler.displayGroupsFile = []() -> std::optional<std::filesystem::path> {
    const auto settings = HBFileManagementHelper::directory(HBFileManagementHelper::settingsFolder,
                                                            HBFileManagementHelper::applicationSupportDirectory());
    // Without a settings folder there is no path to build, and the scheduler is told so with
    // nullopt instead of a path that leads nowhere.
    if (!settings) return std::nullopt;
    return DisplayGroupsFile::in(*settings);
  };
  env.contentRoot = [] { return HBFileManagementHelper::contentDirectory(); };
  // Unlike the apps' version this reads the controller without a hop, so it must be called on the
  // main thread.
  env.templateValues = [this] { return control_ ? control_->mustacheData() : nlohmann::json::object(); };
  return env;
}

void MainPlayControlAdapter::setTrigger(TriggerKind trigger) { control_->current().setTrigger(Trigger(trigger)); }

void MainPlayControlAdapter::resetStateForWake() {
  // Replaces the state as a whole, so neither a play state nor a trigger from before the wake is
  // carried over, and the scheduler counts as active.
  control_->current().setState(PlaybackState{PLAYER_STATE::NONE, SCHEDULER_STATE::ACTIVE, Trigger(TriggerKind::NONE)});
}

void MainPlayControlAdapter::play() { control_->play(); }
void MainPlayControlAdapter::stop() { control_->stop(); }
void MainPlayControlAdapter::retryConnection() { control_->retryConnection(); }
bool MainPlayControlAdapter::hasBackgroundControl() const { return control_->backgroundControl() != nullptr; }

// The background control may be absent, so this and the two calls like it fetch it afresh each
// time and do nothing without one.
void MainPlayControlAdapter::backgroundPlay() {
  if (PlayControl* background = control_->backgroundControl()) background->play();
}

void MainPlayControlAdapter::backgroundStop() {
  if (PlayControl* background = control_->backgroundControl()) background->stop();
}

void MainPlayControlAdapter::backgroundRetryConnection() {
  if (PlayControl* background = control_->backgroundControl()) background->retryConnection();
}

void MainPlayControlAdapter::startTouchTimeoutTimer() { control_->startTouchTimeoutTimer(); }

// Goes back at channel level, whereas playNextFromMainSlide() goes forward at root level.
void MainPlayControlAdapter::playPreviousSlide() { control_->playPreviousSlide(PlaylistLevel::channel, true, true); }

// False means that no main slide is shown or its model holds no slide, and nothing was asked of
// the controller. True says only that the request was passed on.
bool MainPlayControlAdapter::playNextFromMainSlide() {
  const SlideViewModel* shown = control_->current().observableMainSlide().model();
  if (!shown || !shown->slide()) return false;
  control_->playNextSlide(shown->slide(), PlaylistLevel::root, true, true);
  return true;
}

bool MainPlayControlAdapter::advertisingAppsEmpty() const { return apps_->empty(); }

// The apps get the whole metadata, whatever its type, before the checks that lead to the VIOOH
// entry. A client is made only when advertising.viooh exists.
void MainPlayControlAdapter::loadAdvertisingSettings() {
  const nlohmann::json meta = settings::appMetaData.get();
  apps_->load(meta);
  if (!meta.is_object()) return;
  const auto advertising = meta.find("advertising");
  if (advertising == meta.end() || !advertising->is_object()) return;
  const auto viooh = advertising->find("viooh");
  if (viooh == advertising->end()) return;
  // The old client finishes its running job first; only the latest load makes the new one.
  VioohSettings vioohSettings = VioohSettings::from(*viooh, settings::ManagedConfiguration().get());
  // Each load takes a number that its make step compares later. If load 1 still waits for the old
  // client when load 2 arrives, the count is 2, so the make of load 1 returns at once and only
  // load 2 creates a client.
  const int load = ++vioohLoads_;
  auto make = [this, load, vioohSettings = std::move(vioohSettings)] {
    if (load != vioohLoads_) return;
    VioohApp::Environment env;
    env.timers = timers_.get();
    env.templateData = [control = control_.get()] { return control->mustacheData(); };
    env.timeZone = [control = control_.get()] { return control->timeZone(); };
    VioohApp::set(*control_, std::make_shared<VioohApp>(vioohSettings, std::move(env)));
  };
  if (std::shared_ptr<VioohApp> old = VioohApp::of(*control_)) {
    // Made in a turn of its own: the old client is let go outside its own job.
    QPointer<MainPlayControl> alive(control_.get());
    // The guarded pointer turns null once the controller is destroyed, so a cancellation that ends
    // late posts nothing. While the controller lives the timers do too, being declared before it.
    old->cancel([alive, timers = timers_.get(), make = std::move(make)] {
      if (alive) timers->post(make);
    });
    return;
  }
  // With no client to wait for, the new one is made within this call, and its number is still the
  // latest.
  make();
}

// The controller keeps ownership of what these accessors return, so the pointers must not be used
// after it is gone.
QObject* MainPlayControlAdapter::viewState() { return &control_->current(); }
QObject* MainPlayControlAdapter::playerState() { return &control_->player(); }
QObject* MainPlayControlAdapter::notification() { return &control_->notificationModel(); }

QObject* MainPlayControlAdapter::frontStates() { return &control_->frontStates(); }

QObject* MainPlayControlAdapter::flingoLayers() { return &ComponentServices::of(*control_).flingos(); }

// Made at the first request and kept, so later calls return the same object, which stays owned by
// the adapter.
QObject* MainPlayControlAdapter::menuOverlay() {
  if (!menuOverlay_) menuOverlay_ = std::make_unique<MenuOverlayModel>(*control_);
  return menuOverlay_.get();
}

QObject* MainPlayControlAdapter::frontView() {
  if (!frontView_) frontView_ = std::make_unique<PlayerFrontViewModel>(*control_, playerInfobarSources());
  return frontView_.get();
}

// Only the address is stored, so the keeper must outlive its use by the component services.
void MainPlayControlAdapter::setWindowKeeper(WindowKeeper& keeper) {
  ComponentServices::of(*control_).windowKeeper = &keeper;
}

// The controller is also the timer's context object: if it is destroyed before the queued call
// runs, Qt drops the call and the captured pointer is not used.
void MainPlayControlAdapter::restartSyncSocket() {
  // Not awaited by the path handler: queued, and only when a sync controller exists then.
  QTimer::singleShot(0, control_.get(), [control = control_.get()] {
    if (SyncController* sync = control->syncController()) sync->restart();
  });
}

}  // namespace oblanto
