#pragma once

#include <QObject>
#include <QQmlNetworkAccessManagerFactory>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/network_path_monitor.h"
#include "platform/push_notifications.h"
#include "platform/window_keeper.h"

class QQmlComponent;
class QQmlEngine;

namespace oblanto {

class AlwaysKeyWindow;
class AppTimer;
class CloudLogState;
class CrashReporter;
class DisplayServices;
class LoginItem;
class PlaybackControl;
class PlayerDisplay;
class ScreenSaver;
class SleepWakeMonitor;
class StartupServices;
class TimerSource;
class WindowList;

// What the delegate is built from: the platform layers, the services of the other subsystems
// and the timers. Settings are read from the settings store on every use. Everything is owned by the caller and outlives the delegate.
struct AppDelegateEnvironment {
  TimerSource& timers;
  CrashReporter& crashReporter;
  PushNotifications& push;
  LoginItem& loginItem;
  SleepWakeMonitor& sleepWake;
  NetworkPathMonitor& network;
  DisplayServices& displays;
  WindowList& windowList;
  ScreenSaver& screenSaver;  // held off while the player is full-screen and awake
  CloudLogState& cloudLog;
  StartupServices& services;
  std::function<std::string()> serialNumber;
  std::function<void()> configureLogging;
  std::function<std::unique_ptr<PlaybackControl>()> makeControl;
  QUrl playerView;  // the root view; empty: the window stays without content
  std::function<void()> firstFrameShown;  // once, when the window's first frame is on screen
};

// The root of the running player: the start-up sequence, the window and its two modes, the keys,
// sleep and wake, the display and network reactions, the receiver-application check and the
// termination. Everything runs on the main thread.
class AppDelegate final : public QObject, public WindowKeeper, public RemoteNotificationReceiver {
  Q_OBJECT
 public:
  explicit AppDelegate(AppDelegateEnvironment env, QObject* parent = nullptr);
  ~AppDelegate() override;

  // Starts compiling the root view's types on the engine's loader thread, before the start-up:
  // they are ready when the root view is built, instead of being waited for then.
  void prepareRootView();
  // The start-up; false when the player must end at once (the process should then exit).
  bool applicationDidFinishLaunching();
  void applicationWillTerminate();

  void setFullscreenOptions();
  void stopForegroundTask();  // the windowed debug mode
  void startForegroundTask();
  void cancelForegroundTask();  // the keeper only, as the receiver check and the application component do

  // WindowKeeper, for programs that application components put in front of the player.
  void stopKeepInFront() override { cancelForegroundTask(); }
  void startKeepInFront() override { startForegroundTask(); }
  void letOthersInFront(bool lower) override;
  void activatePlayer() override;
  void handleAirServerChecker();
  void checkAirServerWindow();
  void handleKeyDown(int key);
  void handleLeftArrowKey();
  void handleRightArrowKey();
  void systemWillSleep();
  void systemDidWake();
  void screenChanged(std::uint32_t displayId, std::uint32_t flags);
  void pathUpdate(const NetworkPath& path);
  void reportNoInternet();

  void didRegisterForRemoteNotifications(const std::string& deviceToken) override;
  void didFailToRegisterForRemoteNotifications(const std::string& error) override;
  // The user info carries a heartbeat payload, whose tasks are carried out like a heartbeat's.
  void didReceiveRemoteNotification(std::string userInfo) override;

  AlwaysKeyWindow* window() const { return window_.get(); }
  PlaybackControl* control() const { return control_.get(); }
  bool debug() const { return debug_; }
  bool foregroundTaskRunning() const;
  bool airServerCheckerRunning() const;
  bool hidden() const { return hidden_; }

  // The receiver application whose window makes the player step aside.
  static constexpr const char* kAirServerName = "AirServer";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool disableLoginItem();
  void startServicesAfterFirstContentFrame();
  void startServices();  // the heartbeat, the local API and the inputs, once
  void applyWindowFrame();
  void foregroundStep();
  void resumeAfterWake();
  QQmlEngine& engine();

  AppDelegateEnvironment env_;
  // Outlives the window's engine, which uses it.
  std::unique_ptr<QQmlNetworkAccessManagerFactory> networkAccess_;
  // The window's; outlives it.
  std::unique_ptr<QQmlEngine> engine_;
  // The root view's types, compiling; let go once the root view is built.
  std::unique_ptr<QQmlComponent> preparedRootView_;
  std::unique_ptr<AlwaysKeyWindow> window_;
  std::unique_ptr<PlaybackControl> control_;
  std::unique_ptr<PlayerDisplay> display_;
  std::unique_ptr<AppTimer> foregroundTimer_;
  std::unique_ptr<AppTimer> airServerChecker_;
  std::unique_ptr<AppTimer> noInternetTimer_;
  std::unique_ptr<AppTimer> displayArrangementTimer_;
  bool debug_ = false;
  bool hidden_ = false;
  bool servicesStarted_ = false;
  bool steppedAside_ = false;  // out of sight while another program is in front
  int hiddenCursors_ = 0;
};

}  // namespace oblanto
