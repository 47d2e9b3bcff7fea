#include <QGuiApplication>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/collector_cloud_log_state.h"
#include "app/command_line.h"
#include "app/player_services.h"
#include "app/timer_source.h"
#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "base/logging/logging_setup.h"
#include "base/model/player_paths.h"
#include "base/restart_exit_status.h"
#include "base/settings/settings.h"
#include "base/settings/settings_file.h"
#include "components/icon_font.h"
#include "core/identity/serial_number.h"
#include "core/qt_message_log.h"
#include "core/system_logs/start_system_logs.h"
#include "core/system_logs/system_log_collector.h"
#include "heartbeat/management_request.h"
#include "media/web/web_engine/web_engine.h"
#include "media/web/web_engine/web_engine_share_context.h"
#include "monitoring/hb_monitoring_handler.h"
#include "platform/display_reachable.h"
#include "platform/display_services_qt.h"
#include "platform/fatal_signal_crash_reporter.h"
#include "platform/heap_arenas.h"
#include "platform/instance_lock.h"
#include "platform/login_item_systemd.h"
#include "platform/network_path_monitor_qt.h"
#include "platform/push_notifications_dbus.h"
#include "platform/render_thread_probe.h"
#include "platform/screen_saver_x11.h"
#include "platform/service_manager_notice.h"
#include "platform/session_bus.h"
#include "platform/sleep_wake_monitor_logind.h"
#include "platform/termination_signals.h"
#include "platform/window_list_x11.h"

namespace {

// A player killed in the middle of an atomic write leaves its temporary file; nothing else writes
// these folders while this player holds the lock (the settings file has writers' lock of its own).
void removeAbandonedTemporaryFiles() {
  using namespace oblanto;
  settings::SettingsFile::standard()->removeAbandonedTemporaryFiles();
  for (const auto& folder : {configRoot() / "keys", dataRoot() / "settings", dataRoot() / "settings" / "adscheduler",
                             dataRoot() / "tmpFiles"})
    removeAbandonedTemporaryFilesIn(folder);
}

int runPlayer(int argc, char* argv[]) {
  using namespace oblanto;
  boundHeapArenas();  // before any thread
  ServiceManagerNotice serviceManager = ServiceManagerNotice::takeFromEnvironment();  // before any thread too
  // Answered before Qt starts, so that --help and --version need no display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const CommandLine commandLine = parseCommandLine(arguments);
  switch (commandLine.action) {
    case CommandLine::Action::help: std::fputs(usageText().c_str(), stdout); return 0;
    case CommandLine::Action::version: std::printf("oblanto %s\n", OBLANTO_VERSION); return 0;
    case CommandLine::Action::error:
      std::fprintf(stderr, "oblanto: %s\n%s", commandLine.message.c_str(), usageText().c_str());
      return commandLine.exitStatus();
    case CommandLine::Action::run: break;
  }

  // Qt would abort without a display, and the unit would start the player again and again.
  std::vector<std::string> words;
  for (const auto& argument : arguments) words.push_back(argument.toStdString());
  if (!displayReachable(words)) {
    std::fputs("no display: the player runs inside the kiosk session; see README\n", stderr);
    return kNoDisplayExitStatus;
  }

  useSessionBusOnlyWhenOneExists();
  skipRenderThreadProbe();
  // Before the application object; the engine itself is loaded only when a slide first shows a
  // web page.
  prepareWebEngine();
  int exitStatus = 0;
  QGuiApplication app(argc, argv);
  // The end of the application object waits for Qt's host-name lookups still under way, and a
  // lookup whose resolver does not answer takes its time-outs (10 s and more) however it was
  // aborted. By the time the object is gone everything of the player has ended, so the process
  // ends here, before those waits. Connected first, so it comes before Qt's own clean-ups.
  QObject::connect(&app, &QObject::destroyed, [&exitStatus] {
    log::flush();
    std::fflush(nullptr);
    std::_Exit(exitStatus);
  });
  // Made while the views are built, and waited for when the first window is exposed.
  WebEngineShareContext webEngineShareContext;
  QGuiApplication::setApplicationName("oblanto");
  QGuiApplication::setApplicationVersion(OBLANTO_VERSION);
  QGuiApplication::setDesktopFileName("oblanto");
  // Ready before the root view is built, which waits for it.
  startLoadingIconFont();

  // One player per set of player folders.
  InstanceLock lock(dataRoot() / kInstanceLockName);
  if (!lock.tryLock()) {
    if (!lock.error().empty())
      std::fprintf(stderr, "oblanto: %s (%s); not starting\n", lock.error().c_str(), lock.file().c_str());
    else
      std::fprintf(stderr, "oblanto: another player is running (%s, lock file %s); not starting\n",
                   lock.holder().c_str(), lock.file().c_str());
    exitStatus = 1;
    return exitStatus;
  }
  removeAbandonedTemporaryFiles();
  const HeapTrimmer heapTrimmer;

  QtTimerSource timers;
  FatalSignalCrashReporter crashReporter(stateRoot() / "Crashes", OBLANTO_VERSION);
  // A pushed payload is bounded as a heartbeat's answer is.
  SessionBusPushNotifications push({}, {.maxBytes = kMaxAnswerBytes});
  SystemdLoginItem loginItem;
  LogindSleepMonitor sleepWake;
  QtNetworkPathMonitor network;
  QtDisplayServices displays;
  X11WindowList windowList;
  X11ScreenSaver screenSaver;
  CollectorCloudLogState cloudLog;
  PlayerServices services;

  AppDelegate delegate(AppDelegateEnvironment{
      .timers = timers,
      .crashReporter = crashReporter,
      .push = push,
      .loginItem = loginItem,
      .sleepWake = sleepWake,
      .network = network,
      .displays = displays,
      .windowList = windowList,
      .screenSaver = screenSaver,
      .cloudLog = cloudLog,
      .services = services,
      .serialNumber = [] { return getSerialNumber(); },
      .configureLogging =
          [] {
            LoggingOptions logging;
            logging.advancedLogging = settings::advancedLogging.get();
            configureLogging(logging);
            routeQtMessagesToLog();
            showWebEngineBanner(logging.advancedLogging);
            LOG_INFO("Oblanto {} starting", OBLANTO_VERSION);
            getSerialNumber();                       // logs it, now that the line reaches the file
            HBMonitoringHandler::readVersionInfo();  // the web pages' user agent names the version
            startSystemLogs();
          },
      .makeControl = [&services] { return services.makeControl(); },
      .playerView = QUrl(QStringLiteral("qrc:/Oblanto/App/Player.qml")),
      .firstFrameShown = [&serviceManager] { serviceManager.ready(); },
  });
  delegate.prepareRootView();
  if (!delegate.applicationDidFinishLaunching()) {
    log::flush();
    return 0;
  }
  // A stop that the main thread cannot serve in time still keeps the unsent logs.
  TerminationSignals terminationSignals([] { SystemLogCollector::shared().saveUnsentLogsAndWait(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate, &terminationSignals, &services] {
    // A heartbeat still starting (a first start's key pair) gives up before the teardown begins.
    services.abandonHeartbeatStart();
    delegate.applicationWillTerminate();
    terminationSignals.orderlyStopDone();
  });

  exitStatus = QGuiApplication::exec();
  // Its threads hand notifications to the delegate, which goes before it.
  push.stop();
  LOG_INFO("Oblanto stopped");
  log::flush();
  return exitStatus;
}

}  // namespace

// The player's own objects are gone once runPlayer returns, but threads that no one joins (the
// log writer, the libraries' pools) still run. Returning from main would destroy the static
// objects they use, the date formatter and the time zone database of every log line among them,
// while those threads use them: a use after free that corrupts the heap now and then on a stop.
// So the process ends here, after the last lines are written, without static destructors.
int main(int argc, char* argv[]) {
  const int status = runPlayer(argc, argv);
  oblanto::log::flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
