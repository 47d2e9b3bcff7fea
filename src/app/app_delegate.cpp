#include "app/app_delegate.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>

#include <chrono>
#include <utility>

#include "app/always_key_window.h"
#include "app/cloud_log_state.h"
#include "app/current_network_path.h"
#include "app/frame_log_watch.h"
#include "app/model/display_change.h"
#include "app/model/player_window_frame.h"
#include "app/playback_control.h"
#include "app/player_display.h"
#include "app/push_device_token.h"
#include "app/ruled_network_access_factory.h"
#include "app/startup_services.h"
#include "app/timer_source.h"
#include "base/encoding.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "components/icon_font.h"
#include "groups/frame_log.h"
#include "heartbeat/model/heartbeat_response.h"
#include "media/image/inline_pictures.h"
#include "menu/views/peer_picture_provider.h"
#include "platform/crash_reporter.h"
#include "platform/display_services.h"
#include "platform/login_item.h"
#include "platform/screen_saver.h"
#include "platform/sleep_wake_monitor.h"
#include "platform/window_list.h"
#include "playback/current_state.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

constexpr auto kForegroundInterval = 30s;
constexpr auto kAirServerInterval = 2000ms;
constexpr auto kArrangementDelay = 5000ms;
constexpr auto kQuietPeriod = 60s;
// The delayed report fires a little after the quiet period has surely passed, so the cloud-log
// call never sees 59.999 s and drops the one report.
constexpr auto kQuietMargin = 100ms;
constexpr int kWebServicePort = 8005;
// The services wait no longer than this for the first frame of the content.
constexpr auto kServicesLatestStart = 3000ms;

QRect toQRect(const ScreenRect& r) {
  return QRect(int(r.x), int(r.y), int(r.width), int(r.height));
}

constexpr Qt::WindowFlags kFullscreenFlags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
// Caption bar, close and minimise buttons; no maximise (the zoom button stays disabled).
constexpr Qt::WindowFlags kDebugFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                        Qt::WindowCloseButtonHint;

}  // namespace

AppDelegate::AppDelegate(AppDelegateEnvironment env, QObject* parent) : QObject(parent), env_(std::move(env)) {}

AppDelegate::~AppDelegate() {
  env_.services.setReceiverCheck({});
  // Timers first: their actions reach the window and the control.
  foregroundTimer_.reset();
  airServerChecker_.reset();
  noInternetTimer_.reset();
  displayArrangementTimer_.reset();
  if (window_) window_->removeEventFilter(this);
  // The slides go while their views' engine still exists: a web page's view is deleted later,
  // and one left to the end of the program is shut down by the web engine after the QML engine
  // has gone, which crashes.
  control_.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  window_.reset();
  preparedRootView_.reset();
  engine_.reset();
  while (hiddenCursors_ > 0) {
    QGuiApplication::restoreOverrideCursor();
    --hiddenCursors_;
  }
}

QQmlEngine& AppDelegate::engine() {
  if (engine_) return *engine_;
  engine_ = std::make_unique<QQmlEngine>();
  // The views' own modules are compiled into the program, under qrc:/.
  engine_->addImportPath(QStringLiteral("qrc:/"));
  networkAccess_ = std::make_unique<RuledNetworkAccessFactory>();
  engine_->setNetworkAccessManagerFactory(networkAccess_.get());
  // Other players' menu pictures come through the menus' own requests, not the web rule.
  engine_->addImageProvider(QLatin1String(PeerPictureProvider::kName), new PeerPictureProvider);
  engine_->addImageProvider(QLatin1String(inline_pictures::kProviderName), new InlinePictureProvider);
  return *engine_;
}

void AppDelegate::prepareRootView() {
  if (env_.playerView.isEmpty() || preparedRootView_) return;
  preparedRootView_ = std::make_unique<QQmlComponent>(&engine(), env_.playerView, QQmlComponent::Asynchronous);
}

bool AppDelegate::applicationDidFinishLaunching() {
  // 1. Crash reporting and analytics, with the serial number as user id and as "serial".
  env_.crashReporter.setAnalyticsCollectionEnabled(true);
  env_.crashReporter.setUserId(env_.serialNumber());
  env_.crashReporter.setCustomValue("serial", env_.serialNumber());
  env_.crashReporter.setCrashCollectionEnabled(true);

  // 2. Logging; nothing is logged before this step.
  if (env_.configureLogging) env_.configureLogging();
  env_.crashReporter.startReporting();

  // 3. Remote notifications, once the start-up has returned.
  QMetaObject::invokeMethod(
      this, [this] { env_.push.registerForRemoteNotifications(*this); }, Qt::QueuedConnection);

  // 4. Sleep and wake.
  env_.sleepWake.start([this] { systemWillSleep(); }, [this] { systemDidWake(); });

  // 5. The login item; may end the player here.
  if (!disableLoginItem()) return false;

  // 6. The network path.
  env_.network.start([this](const NetworkPath& path) { pathUpdate(path); });

  // The root view's types are finished here, while the graphics driver, which the window waits
  // for, still loads on another thread: the engine's loader needs this thread for each plugin it
  // imports.
  if (preparedRootView_ && preparedRootView_->isLoading())
    preparedRootView_->loadUrl(env_.playerView, QQmlComponent::PreferSynchronous);

  // 7. The window, black, at the frame of the current mode; the display callback; ordered front.
  window_ = std::make_unique<AlwaysKeyWindow>(&engine());
  window_->setTitle(QStringLiteral("Oblanto"));
  window_->setFlags(kDebugFlags);
  window_->setGeometry(toQRect(playerWindowFrame(debug_, env_.displays.screens())));
  env_.displays.setChangeHandler([this](std::uint32_t id, std::uint32_t flags) { screenChanged(id, flags); });
  // The player is up once its window shows a frame (the service manager's start ends there).
  if (env_.firstFrameShown)
    connect(window_.get(), &QQuickWindow::frameSwapped, this, env_.firstFrameShown,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
  window_->show();
  window_->raise();
  window_->requestActivate();
  LOG_INFO("player window created");

  // 8. The presentation of the mode (always full-screen at start).
  if (debug_) {
    stopForegroundTask();
  } else {
    setFullscreenOptions();
  }

  // 9. The receiver-application check, looked at again when the server changes its setting.
  handleAirServerChecker();
  env_.services.setReceiverCheck([this] { handleAirServerChecker(); });

  // 10. The root view with the one playback controller.
  control_ = env_.makeControl();
  control_->setWindowKeeper(*this);
  // 13. Advertising settings, before the content's first slide is made (its components are
  // made once the first load, on a worker now, is done): a VIOOH component bids as it is made,
  // and its one bid needs the VIOOH client.
  if (control_->advertisingAppsEmpty()) control_->loadAdvertisingSettings();
  display_ = std::make_unique<PlayerDisplay>();
  if (!env_.playerView.isEmpty()) {
    // The views draw their symbols in it (a load begun earlier is waited for).
    loadIconFont();
    window_->setResizeMode(QQuickView::SizeRootObjectToView);
    QVariantMap properties{{QStringLiteral("display"), QVariant::fromValue<QObject*>(display_.get())},
                           {QStringLiteral("playback"), QVariant::fromValue(control_->viewState())},
                           {QStringLiteral("playerState"), QVariant::fromValue(control_->playerState())},
                           {QStringLiteral("notification"), QVariant::fromValue(control_->notification())},
                           {QStringLiteral("frontStates"), QVariant::fromValue(control_->frontStates())}};
    if (QObject* menu = control_->menuOverlay()) properties.insert(QStringLiteral("menu"), QVariant::fromValue(menu));
    if (QObject* flingos = control_->flingoLayers())
      properties.insert(QStringLiteral("flingos"), QVariant::fromValue(flingos));
    if (QObject* front = control_->frontView()) properties.insert(QStringLiteral("front"), QVariant::fromValue(front));
    if (QObject* touch = env_.services.createTouchOverlay(window_.get()))
      properties.insert(QStringLiteral("touch"), QVariant::fromValue(touch));
    properties.insert(env_.services.handOverViews());
    window_->setInitialProperties(properties);
    window_->setSource(env_.playerView);
    preparedRootView_.reset();
    if (window_->status() == QQuickView::Error) {
      for (const QQmlError& error : window_->errors()) LOG_ERROR("root view: {}", error.toString().toStdString());
    }
  }
  LOG_INFO("root view created");
  if (FrameLog* log = FrameLog::instance()) {
    if (auto* state = qobject_cast<CurrentState*>(control_->viewState())) new FrameLogWatch(*window_, *state, *log);
  }

  // 11. The key monitor; keys still reach the window.
  window_->installEventFilter(this);
  LOG_INFO("key monitor installed");

  // 12. and 14.-18. once the first frame of the content is on screen (at the latest after a few seconds):
  // that frame waits neither for them nor for the processor they take (a first heartbeat makes a
  // key pair). Without a root view they start at once.
  if (window_->rootObject() != nullptr) {
    startServicesAfterFirstContentFrame();
  } else {
    startServices();
  }
  return true;
}

void AppDelegate::startServicesAfterFirstContentFrame() {
  auto startOnNextFrame = [this] {
    connect(window_.get(), &QQuickWindow::frameSwapped, this, &AppDelegate::startServices,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
  };
  if (auto* state = qobject_cast<CurrentState*>(control_->viewState()))
    connect(state, &CurrentState::playlistCountChanged, this, startOnNextFrame, Qt::SingleShotConnection);
  QTimer::singleShot(kServicesLatestStart, this, &AppDelegate::startServices);
}

void AppDelegate::startServices() {
  if (std::exchange(servicesStarted_, true)) return;
  // 12. The heartbeat thread, started without waiting for it.
  env_.services.startHeartbeatThread();

  // 14.-17. The local HTTP API, Bonjour, the serial input and the RFID reader.
  env_.services.createWebService(kWebServicePort, *control_);
  env_.services.startWebServer();
  env_.services.createBonjourService(*control_);
  env_.services.createSerialInput(*control_);
  env_.services.createRFIDReader(*control_);

  // 18. The saved display arrangement.
  env_.services.loadDisplayArrangement();
  LOG_INFO("start-up finished");
}

void AppDelegate::applicationWillTerminate() {
  env_.cloudLog.saveUnsentLogs();
  env_.screenSaver.resume();
  if (settings::flingoType.get() == "controller") env_.services.clearFlingoOnPeers();
  if (env_.services.hasBonjourService()) env_.services.stopBonjourServer();
}

bool AppDelegate::disableLoginItem() {
  if (!env_.loginItem.isEnabled()) return true;
  DDLogCloud("Login Item was enabled, deactivating it to prevent duplicate app launches", LogLevel::notice);
  env_.cloudLog.saveUnsentLogs();
  std::string error;
  if (env_.loginItem.unregister(error)) return false;
  DDLogCloud("failed to deactivate Login Item with error: " + error, LogLevel::notice);
  return true;
}

// --- Presentation ---

void AppDelegate::applyWindowFrame() {
  if (window_) window_->setGeometry(toQRect(playerWindowFrame(debug_, env_.displays.screens())));
}

void AppDelegate::setFullscreenOptions() {
  LOG_VERBOSE("setting FullscreenMode");
  startForegroundTask();
  // Nothing blanks the full-screen presentation.
  env_.screenSaver.suspend();
  // There is no menu bar to hide here.
  if (settings::cursor.get() == "none") {
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    ++hiddenCursors_;
  }
  if (!window_) return;
  // Borderless and above other windows; the frame is set by hand, since without a window manager
  // the full-screen state does not resize the window (and with one it covers one screen only).
  window_->setFlags(kFullscreenFlags);
  applyWindowFrame();
}

void AppDelegate::stopForegroundTask() {
  if (settings::cursor.get() == "none" && hiddenCursors_ > 0) {
    QGuiApplication::restoreOverrideCursor();
    --hiddenCursors_;
  }
  LOG_VERBOSE("stopping ForegroundTask");
  if (foregroundTimer_) foregroundTimer_->stop();
  env_.screenSaver.resume();
  if (!window_) return;
  window_->setFlags(kDebugFlags);
  applyWindowFrame();
}

void AppDelegate::startForegroundTask() {
  if (foregroundTimer_) foregroundTimer_->stop();
  if (debug_) return;
  LOG_VERBOSE("starting ForegroundTask");
  if (!foregroundTimer_) foregroundTimer_ = env_.timers.createTimer([this] { foregroundStep(); });
  // The first step comes from the event loop, the next ones every 30 s.
  foregroundTimer_->start(0ms, false);
}

void AppDelegate::cancelForegroundTask() {
  LOG_VERBOSE("stopping ForegroundTask");
  if (foregroundTimer_) foregroundTimer_->stop();
}

void AppDelegate::letOthersInFront(bool lower) {
  if (!window_) return;
  // Full-screen, but no longer above every other window.
  if (!debug_ && window_->flags() != (kFullscreenFlags & ~Qt::WindowStaysOnTopHint)) {
    window_->setFlags(kFullscreenFlags & ~Qt::WindowStaysOnTopHint);
    applyWindowFrame();
  }
  // A frameless window over the whole screen is full-screen to the window manager, which keeps it
  // above every normal window while it has the focus: stepping back is stepping out of sight.
  if (lower && !hidden_) {
    window_->hide();
    steppedAside_ = true;
  }
}

void AppDelegate::activatePlayer() {
  if (!window_ || hidden_) return;
  if (std::exchange(steppedAside_, false)) window_->show();
  if (!debug_ && window_->flags() != kFullscreenFlags) {
    window_->setFlags(kFullscreenFlags);
    applyWindowFrame();
  }
  window_->raise();
  window_->requestActivate();
}

void AppDelegate::foregroundStep() {
  if (window_) {
    window_->raise();
    window_->requestActivate();
  }
  LOG_VERBOSE("making our app the key window");
  foregroundTimer_->start(kForegroundInterval, false);
}

bool AppDelegate::foregroundTaskRunning() const { return foregroundTimer_ && foregroundTimer_->isActive(); }

// --- Keys ---

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  // A held key's repeats are key-downs too: holding an arrow steps slide after slide.
  if (watched == window_.get() && event->type() == QEvent::KeyPress) {
    handleKeyDown(static_cast<QKeyEvent*>(event)->key());
  }
  return false;
}

void AppDelegate::handleKeyDown(int key) {
  switch (key) {
    case Qt::Key_Escape:
      debug_ = !debug_;
      if (window_) {
        window_->raise();
        window_->requestActivate();
      }
      if (debug_) {
        stopForegroundTask();
      } else {
        setFullscreenOptions();
      }
      break;
    case Qt::Key_Right: handleRightArrowKey(); break;
    case Qt::Key_Left: handleLeftArrowKey(); break;
    default: break;
  }
}

void AppDelegate::handleLeftArrowKey() {
  if (!control_ || !settings::swipeEnabled.get()) return;
  control_->startTouchTimeoutTimer();
  control_->setTrigger(TriggerKind::KEYBOARD_LEFT_ARROW);
  control_->playPreviousSlide();
}

void AppDelegate::handleRightArrowKey() {
  if (!control_ || !settings::swipeEnabled.get()) return;
  control_->startTouchTimeoutTimer();
  control_->setTrigger(TriggerKind::KEYBOARD_RIGHT_ARROW);
  control_->playNextFromMainSlide();
}

// --- The receiver application ---

void AppDelegate::handleAirServerChecker() {
  if (settings::airserver.get()) {
    LOG_VERBOSE("Enable AirServer checker...");
    if (!airServerChecker_) airServerChecker_ = env_.timers.createTimer([this] { checkAirServerWindow(); });
    airServerChecker_->start(kAirServerInterval, true);
  } else {
    LOG_VERBOSE("Disable AirServer checker...");
    airServerChecker_.reset();
  }
}

bool AppDelegate::airServerCheckerRunning() const { return airServerChecker_ && airServerChecker_->isActive(); }

void AppDelegate::checkAirServerWindow() {
  const std::optional<std::vector<OnScreenWindow>> windows = env_.windowList.onScreenWindows();
  if (!windows) return;
  bool present = false;
  for (const OnScreenWindow& w : *windows) {
    if (w.instanceName == kAirServerName || w.className == kAirServerName) present = true;
  }
  if (!present && hidden_) {
    LOG_VERBOSE("AirServer: Restoring Window");
    hidden_ = false;
    if (window_) window_->show();
    startForegroundTask();
  } else if (present && !hidden_) {
    LOG_VERBOSE("AirServer: Hiding Window");
    cancelForegroundTask();  // the window keeps its full-screen settings
    hidden_ = true;
    if (window_) window_->hide();
  }
}

// --- Sleep and wake ---

void AppDelegate::systemWillSleep() {
  LOG_VERBOSE("System will sleep");
  env_.cloudLog.systemWillSleep();
  // A sleep the machine does not manage still lets the display blank.
  env_.screenSaver.resume();
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!control_) return;
        control_->setTrigger(TriggerKind::STOP_BY_SLEEP);
        control_->stop();
        if (control_->hasBackgroundControl()) control_->backgroundStop();
      },
      Qt::QueuedConnection);
}

void AppDelegate::systemDidWake() {
  LOG_VERBOSE("System woke up");
  QMetaObject::invokeMethod(this, [this] { resumeAfterWake(); }, Qt::QueuedConnection);
}

void AppDelegate::resumeAfterWake() {
  if (!debug_) env_.screenSaver.suspend();
  if (control_) {
    control_->resetStateForWake();
    control_->setTrigger(TriggerKind::WAKE_UP_FROM_SLEEP);
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (control_) control_->play();
        },
        Qt::QueuedConnection);
    if (control_->hasBackgroundControl()) control_->backgroundPlay();
  }
  // Ends the sleep and starts the quiet period of the cloud-log call again.
  env_.cloudLog.systemDidWake();
}

// --- Displays ---

void AppDelegate::screenChanged(std::uint32_t displayId, std::uint32_t flags) {
  if (flags & display_change::kBeginConfiguration) return;
  if (const std::optional<std::string> text = displayChangeText(flags)) {
    DDLogCloud(*text + " id: " + std::to_string(displayId), LogLevel::notice, std::nullopt, true, false);
  }
  // A burst of changes gives one reload, 5 s after the last one.
  if (!displayArrangementTimer_) {
    displayArrangementTimer_ = env_.timers.createTimer([this] { env_.services.loadDisplayArrangement(); });
  }
  displayArrangementTimer_->start(kArrangementDelay, false);
  applyWindowFrame();
}

// --- Network path ---

void AppDelegate::pathUpdate(const NetworkPath& path) {
  if (noInternetTimer_) noInternetTimer_->stop();
  setCurrentPath(path);
  switch (path.status) {
    case NetworkPath::Status::unsatisfied: {
      setCurrentInterfaceType(std::nullopt);
      const auto elapsed = env_.timers.clock().now() - env_.cloudLog.appStartDate();
      if (elapsed > kQuietPeriod) {
        reportNoInternet();
        return;
      }
      if (!noInternetTimer_) noInternetTimer_ = env_.timers.createTimer([this] { reportNoInternet(); });
      noInternetTimer_->start(std::chrono::ceil<std::chrono::milliseconds>(kQuietPeriod - elapsed) + kQuietMargin,
                              false);
      return;
    }
    case NetworkPath::Status::satisfied: {
      if (path.interfaceType == NetworkPath::InterfaceType::wifi) {
        LOG_INFO("device is reachable via wifi");
        setCurrentInterfaceType(path.interfaceType);
      } else if (path.interfaceType == NetworkPath::InterfaceType::cellular) {
        LOG_INFO("device is reachable via cellular");
        setCurrentInterfaceType(path.interfaceType);
      } else if (path.interfaceType == NetworkPath::InterfaceType::wiredEthernet) {
        LOG_INFO("device is reachable via wiredEthernet");
        setCurrentInterfaceType(path.interfaceType);
      } else if (path.interfaceType) {
        setCurrentInterfaceType(path.interfaceType);  // a working path over another medium
      }
      if (control_) {
        control_->retryConnection();
        if (control_->hasBackgroundControl()) control_->backgroundRetryConnection();
        control_->restartSyncSocket();
      }
      LOG_INFO("new Networkpath, restarting bonjour server");
      if (env_.services.hasBonjourService()) {
        env_.services.stopBonjourServer();
        // Advertise again on the terms of the set-up: as an actor, or while never registered.
        if (settings::flingoType.get() == "actor" || !settings::RegisteredBefore.get()) {
          env_.services.configureAndStartBonjourServer();
        }
      }
      return;
    }
    case NetworkPath::Status::requiresConnection: return;
  }
}

void AppDelegate::reportNoInternet() {
  DDLogCloud("Player is not connected to the internet", LogLevel::failure, std::nullopt, true, false);
}

// --- Remote notifications ---

void AppDelegate::didRegisterForRemoteNotifications(const std::string& deviceToken) {
  const std::string token = toHex(deviceToken);  // lower-case, two digits a byte
  setPushDeviceToken(token);
  LOG_VERBOSE("APN Device Token: {}", token);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const std::string& error) {
  LOG_ERROR("Failed to register: {}", error);
}

void AppDelegate::didReceiveRemoteNotification(std::string userInfo) {
  // On the push source's thread: a text of megabytes is read while the screen goes on.
  PushedPayload pushed = readPushedPayload(std::move(userInfo));
  // Its shape only: the tasks' values may hold credentials.
  LOG_VERBOSE("Received a remote notification. userinfo: {}", pushed.shape);
  DecodedMessage<HeartbeatPayload>& payload = pushed.payload;
  if (!payload) {
    LOG_ERROR("failed to recode userInfo: {}", payload.error);
    return;
  }
  std::vector<nlohmann::json>& tasks = payload.value->tasks;
  if (tasks.empty()) return;
  const std::size_t count = tasks.size();
  if (!env_.services.handleNotifiedTasks(std::move(tasks)))
    LOG_WARNING("remote notification: the heartbeat is not running yet, its {} tasks are dropped", count);
}

}  // namespace oblanto
