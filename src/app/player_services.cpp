#include "app/player_services.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QSysInfo>
#include <QTimer>

#include <fstream>

#include <functional>

#include "ads/ad_schedulers.h"
#include "api/player_api_control.h"
#include "api/web_service.h"
#include "app/flingo_remote_hub.h"
#include "app/heartbeat_tasks.h"
#include "app/machine_power.h"
#include "app/main_play_control_adapter.h"
#include "app/player_callbacks.h"
#include "app/player_page_flingo.h"
#include "app/queued_management_requester.h"
#include "base/logging/log.h"
#include "base/model/player_paths.h"
#include "base/restart_exit_status.h"
#include "base/serial_executor.h"
#include "base/settings/settings.h"
#include "components/component_services.h"
#include "content/player_management_context.h"
#include "content/s3_downloader_factory.h"
#include "core/files/hb_file_management_helper.h"
#include "core/identity/serial_number.h"
#include "core/identity/server_host.h"
#include "core/image/hb_screenshot_helper.h"
#include "core/peer_address_rule.h"
#include "core/play_log/play_log_collector.h"
#include "core/system_logs/system_log_collector.h"
#include "core/volume/volume_state.h"
#include "groups/bonjour_service.h"
#include "groups/drawing/model/drawing_vars.h"
#include "groups/flingo_hub.h"
#include "groups/flingo_receiver.h"
#include "groups/remote/alert_controller.h"
#include "groups/remote/drawing_remote.h"
#include "groups/remote/remote_actions.h"
#include "groups/remote/screen_list_model.h"
#include "groups/remote/tile_contents.h"
#include "heartbeat/hb_signing_helper.h"
#include "heartbeat/hb_thread.h"
#include "heartbeat/heartbeat_ports.h"
#include "heartbeat/model/heartbeat_response.h"
#include "heartbeat/model/heartbeat_timing.h"
#include "input/event_action_io.h"
#include "input/event_action_runner.h"
#include "input/input_playback.h"
#include "input/play_control_touch_control.h"
#include "input/rfid_reader.h"
#include "input/serial_input.h"
#include "input/serial_port_catalog.h"
#include "input/tuio_client.h"
#include "input/tuio_view_model.h"
#include "input/web_page_code.h"
#include "monitoring/hb_monitoring_handler_linux.h"
#include "monitoring/model/hb_cloud_monitoring_helper.h"
#include "monitoring/model/hb_ip_address_helper.h"
#include "platform/audio/system_audio.h"
#include "platform/computer_name/computer_name.h"
#include "platform/devices/serial_ports.h"
#include "platform/display/randr_display_backend.h"
#include "platform/login_item_systemd.h"
#include "platform/machine/power_backend_linux.h"
#include "platform/machine/service_units.h"
#include "platform/machine/system_settings_linux.h"
#include "platform/network/application_proxy.h"
#include "platform/network/default_routes.h"
#include "platform/network/interface_addresses.h"
#include "platform/network/network_manager_info.h"
#include "platform/service_unit.h"
#include "platform/update/release_folders.h"
#include "platform/update/release_launcher.h"
#include "playback/main_play_control.h"
#include "tasks/content_cleanup.h"
#include "tasks/hb_task_handler.h"
#include "tasks/machine/hb_display_helper.h"
#include "tasks/machine/hb_on_off_schedules_helper.h"
#include "tasks/machine/hb_vpn_helper.h"
#include "tasks/machine/linux_machine_control.h"
#include "tasks/machine/on_off_timers.h"
#include "tasks/machine/power_commands.h"
#include "tasks/model/vpn_unit.h"
#include "tasks/password_request.h"
#include "tasks/player_task_hooks.h"
#include "tasks/server_task_operations.h"
#include "tasks/wakeup_request.h"

namespace oblanto {
namespace {

// The managed configuration may pin the server's key; then no key from the network is taken.
constexpr const char* kPinnedServerKey = "ServerPublicKey";

// The key folder when it can be had safely (a folder of the player's own, mode 0700); none makes
// the signing helper keep the keys in memory for this run, as the log says.
std::optional<std::filesystem::path> usableKeyFolder() {
  auto folder = HBFileManagementHelper::keyDirectory();
  if (!folder) LOG_ERROR("no usable key folder; the player's keys are kept in memory for this run only");
  return folder;
}

ContentCleanup::Folders cleanupFolders() {
  const auto root = HBFileManagementHelper::applicationSupportDirectory();
  ContentCleanup::Folders folders;
  folders.applicationSupport = root.value_or(dataRoot());
  folders.sync = HBFileManagementHelper::directory("sync", root).value_or(folders.applicationSupport / "sync");
  folders.live = HBFileManagementHelper::directory(HBFileManagementHelper::liveFolder, root)
                     .value_or(folders.applicationSupport / "live");
  folders.settings = HBFileManagementHelper::directory(HBFileManagementHelper::settingsFolder, root)
                         .value_or(folders.applicationSupport / "settings");
  return folders;
}

// The heartbeat's monitoring section: the monitoring handler and the player's identity.
class HandlerMonitoringSection final : public MonitoringSection {
 public:
  explicit HandlerMonitoringSection(HBMonitoringHandler& handler) : handler_(handler) {}
  nlohmann::json getPayload() override { return handler_.getPayload(); }
  void resetChangedValues() override { handler_.resetChangedValues(); }
  void recordHeartbeat(std::int64_t sizeBytes, double latencySeconds) override {
    handler_.recordHeartbeat(sizeBytes, latencySeconds);
  }
  bool deltaMode() const override { return handler_.store().deltaMode(); }
  void setDeltaMode(bool on) override { handler_.store().setDeltaMode(on); }
  std::string getSerialNumber() override { return oblanto::getSerialNumber(); }
  std::string getServerHost() override { return oblanto::getServerHost(); }

 private:
  HBMonitoringHandler& handler_;
};

class CollectedSystemLogs final : public SystemLogSource {
 public:
  explicit CollectedSystemLogs(SystemLogCollector& collector) : collector_(collector) {}
  std::optional<nlohmann::json> getLogsToBeSentViaHeartbeat() override { return collector_.getLogsToBeSentViaHeartbeat(); }
  void cleanUpLogs() override { collector_.cleanUpLogs(); }
  void saveUnsentLogs() override { collector_.saveUnsentLogs(); }

 private:
  SystemLogCollector& collector_;
};

// The answer's display groups and content groups, kept on disk by the content clean-up.
class AssignedContentCleanup final : public HeartbeatContentCleanup {
 public:
  AssignedContentCleanup(ContentCleanup& cleanup, HBTaskHandler& handler, HeartbeatPlayback& playback)
      : cleanup_(cleanup), handler_(handler), playback_(playback) {}
  bool readDisplayGroup(const HeartbeatPayload& payload) override {
    return cleanup_.readDisplayGroup(payload.displaygroups);
  }
  void cleanContentRootDirectoryAndSubdirectories(const HeartbeatPayload& payload) override {
    cleanup_.cleanContentRootDirectoryAndSubdirectories(payload.contentgroups, handler_, settings::RegisteredBefore.get(),
                                                        [this] { playback_.reload(); });
  }

 private:
  ContentCleanup& cleanup_;
  HBTaskHandler& handler_;
  HeartbeatPlayback& playback_;
};

// The heartbeat's VPN: the unit the VPN helper installs and starts; failures come back as text.
class HelperVpnControl final : public VpnControl {
 public:
  explicit HelperVpnControl(HBVPNHelper& helper) : helper_(helper) {}
  std::optional<std::string> startVpn() override {
    try {
      helper_.startVpn();
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::nullopt;
  }
  std::optional<std::string> stopVpn() override {
    try {
      helper_.stopVpn();
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::nullopt;
  }

 private:
  HBVPNHelper& helper_;
};

// The publisher's public key that updates are signed with: PEM text pinned in the managed
// configuration ("updatePublicKey"), else the file the installation put in place. No key is
// built into the player.
constexpr const char* kUpdatePublicKey = "updatePublicKey";
constexpr const char* kInstalledUpdateKey = "/etc/oblanto/update-public.pem";
std::optional<std::string> publisherKey() {
  if (auto pinned = settings::managedConfiguration.text(kUpdatePublicKey); pinned && !pinned->empty()) return pinned;
  std::ifstream in(kInstalledUpdateKey);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The heartbeat's daily application of the on/off schedule, on the helper's thread: the loop
// goes on while the machine is asked.
class HelperOnOffSchedules final : public OnOffSchedules {
 public:
  explicit HelperOnOffSchedules(HBOnOffSchedulesHelper& helper) : helper_(helper) {}
  std::optional<std::string> updateOnOffSchedules() override {
    helper_.updateOnOffSchedulesLater([](const std::optional<std::string>& error) {
      if (error) LOG_ERROR("Error trying to set on/off schedules: {}", *error);
    });
    return std::nullopt;
  }
  std::string schedulesSetForDay() const override { return helper_.schedulesSetForDay(); }

 private:
  HBOnOffSchedulesHelper& helper_;
};

// The loop as the task hooks reach it, until it goes.
struct LoopRef {
  std::mutex mutex;
  HBThread* thread = nullptr;
};

// What the task operations may ask of the running player and of the heartbeat: every hook that
// is filled, is filled here. Without a player only the heartbeat's own hooks are.
PlayerTaskHooks taskHooks(PlayerCallbacks* player, SystemAudio& audio, HBCloudMonitoringHelper& cloudMonitoring,
                          bool screenshots, std::shared_ptr<LoopRef> loop,
                          std::function<void(bool)> switchWebService) {
  PlayerTaskHooks hooks;
  // The local API follows its setting and the Flingo role at once.
  hooks.switchWebService = switchWebService;
  hooks.applyFlingoRole = [switchWebService](const std::string& role) {
    switchWebService(role == "controller" || role == "actor");
  };
  if (player) {
    // The playback hooks wait for the main thread. The task operations call them from their own
    // worker, except hasContent and inputEvent on the task actor, which the main thread never
    // waits for.
    hooks.play = std::bind_front(&PlayerCallbacks::play, player);
    hooks.setTrigger = std::bind_front(&PlayerCallbacks::setTrigger, player);
    hooks.stopPlayback = std::bind_front(&PlayerCallbacks::stopPlayback, player);
    hooks.setInfobarVisible = std::bind_front(&PlayerCallbacks::setInfobarVisible, player);
    hooks.setOnScreenMenuEnabled = std::bind_front(&PlayerCallbacks::setOnScreenMenuEnabled, player);
    hooks.hasContent = std::bind_front(&PlayerCallbacks::hasContent, player);
    hooks.activateScheduler = std::bind_front(&PlayerCallbacks::activateScheduler, player);
    hooks.inputEvent = std::bind_front(&PlayerCallbacks::inputEvent, player);
    hooks.updateMustacheData = std::bind_front(&PlayerCallbacks::updateMustacheData, player);
    hooks.loadAdvertisingSettings = std::bind_front(&PlayerCallbacks::loadAdvertisingSettings, player);
    hooks.startAppContentDownload = std::bind_front(&PlayerCallbacks::startAppContentDownload, player);
    hooks.setPlayerVolume = std::bind_front(&PlayerCallbacks::setPlayerVolume, player);
    hooks.restartSync = std::bind_front(&PlayerCallbacks::restartSync, player);
    hooks.refreshPlayerWindow = std::bind_front(&PlayerCallbacks::refreshPlayerWindow, player);
    hooks.setSystemVolume = [&audio](float level, bool unmute) { audio.setSystemVolume(level, unmute); };
    hooks.zipPlayLogs = []() -> std::variant<std::filesystem::path, std::string> {
      try {
        return PlayLogCollector::shared().zipPlayLogs();
      } catch (const PlayLogError& error) {
        return std::string(error.what());
      }
    };
  }
  hooks.addMonitoringSession = [&cloudMonitoring](const std::string& taskId, double untilSeconds, bool screenshots,
                                                  double frequency) {
    const auto until = TimePoint{std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(untilSeconds))};
    cloudMonitoring.addSession({taskId, until, screenshots, frequency});
  };
  hooks.removeMonitoringSessions = [&cloudMonitoring](const std::string& taskId) { cloudMonitoring.removeSessions(taskId); };
  // The screenshot task only where a picture can be made; elsewhere it reports that it is not
  // available instead of a screenshot that never comes.
  if (screenshots) {
    hooks.screenshotWithNextHeartbeat = [loop] {
      std::lock_guard lock(loop->mutex);
      if (loop->thread) loop->thread->setCurrentScreenshotWaitTime(0);
    };
  }
  // Both run on the task operations' own worker: the loop waits for the task actor, so neither
  // may run there.
  hooks.testNewServer = [loop](const std::string& baseUrl) {
    std::lock_guard lock(loop->mutex);
    return loop->thread ? loop->thread->testNewServer(baseUrl) : ServerMove::notReachable;
  };
  hooks.switchServer = [loop](const std::string& baseUrl) {
    std::lock_guard lock(loop->mutex);
    return loop->thread && loop->thread->switchServer(baseUrl);
  };
  hooks.sendHeartbeatAndWait = [loop] {
    std::lock_guard lock(loop->mutex);
    if (!loop->thread) return;
    if (!loop->thread->sendHeartbeatAndWait(kJsonRequestTimeout + kMultipartRequestTimeout + std::chrono::seconds(5)))
      LOG_WARNING("the heartbeat to the old server did not go out before the server move");
  };
  return hooks;
}

// The machine as the monitoring reads it, and the player when there is one.
MonitoringSources monitoringSources(PlayerCallbacks* player, SystemAudio& audio, NetworkServices& network,
                                    HBDisplayHelper* displays) {
  MonitoringSources sources;
  if (displays) sources.displayProfile = [displays] { return displays->parseDisplayProfile(); };
  sources.networkServices = &network;
  sources.wifiLink = readWifiLink;
  if (player) sources.player = &player->monitoringView();
  sources.serialPorts = [] { return availableSerialPortPaths(); };
  sources.hardwareVolume = [&audio]() -> std::optional<float> {
    return audio.isMuted() ? 0.0f : audio.getSystemVolume() * 100.0f;
  };
  sources.vpnOutputFile = std::filesystem::path(kVpnOutputFolder) / kVpnOutputName;
  // The environment of the programs the player starts says which proxy the player uses (the
  // machine's other software has the same one, without its credentials).
  sources.environment = [](const char* name) -> std::optional<std::string> {
    const QProcessEnvironment environment = ApplicationProxy::childEnvironment();
    const QString key = QString::fromLatin1(name);
    if (!environment.contains(key)) return std::nullopt;
    return environment.value(key).toStdString();
  };
  return sources;
}

// The player window's own picture, where the screens cannot be grabbed (main thread).
std::optional<QImage> playerWindowPicture() {
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible()) return quick->grabWindow();
  return std::nullopt;
}

// The content downloads sign their requests with the player key.
std::unique_ptr<ContentDownloaderFactory> contentDownloads(PlayerCallbacks& player, const HBSigningHelper& signing) {
  auto environment = S3DownloaderFactory::playerEnvironment(
      playerManagementContext([&signing](std::string_view bytes) { return signing.signData(bytes); }));
  environment.reloader = player.reloader();
  environment.display = player.progressDisplay();
  return std::make_unique<S3DownloaderFactory>(std::move(environment));
}

}  // namespace

// Declared in the order they are built, so they are taken down in reverse.
struct PlayerServices::Heartbeat {
  ~Heartbeat() {
    // The task jobs outlive the loop (the handler is built before it): they let go of it first.
    if (thread) thread->stop();
    std::lock_guard lock(loop->mutex);
    loop->thread = nullptr;
  }

  const Clock& clock = SystemClock::shared();
  ConditionSleeper sleeper;
  std::shared_ptr<LoopRef> loop = std::make_shared<LoopRef>();
  std::unique_ptr<HBSigningHelper> signing;
  std::unique_ptr<QtManagementTransport> transport;
  std::unique_ptr<HBCloudMonitoringHelper> cloudMonitoring;
  std::unique_ptr<HBMonitoringHandler> monitoringHandler;
  std::unique_ptr<HandlerMonitoringSection> monitoring;
  std::unique_ptr<CollectedSystemLogs> systemLogs;
  std::unique_ptr<QueuedManagementRequester> requester;
  std::unique_ptr<ContentDownloaderFactory> downloads;
  std::unique_ptr<HBTaskHandler> taskHandler;
  std::unique_ptr<HeartbeatTasks> tasks;
  // The tasks of remote notifications, in the order they came; ends before the task handler.
  SerialExecutor notifiedTasks{"notified-tasks"};
  NullHeartbeatPlayback noPlayback;
  std::unique_ptr<ContentCleanup> cleanup;
  std::unique_ptr<AssignedContentCleanup> content;
  // Machine control: the system's settings and power over the system bus, the power commands,
  // the on/off schedule in force and the machine tasks.
  std::unique_ptr<LinuxSystemSettings> systemSettings;
  std::unique_ptr<LinuxPowerBackend> powerBackend;
  std::unique_ptr<OnOffTimers> onOffTimers;
  std::unique_ptr<MachinePower> power;
  // The local API's sleep, off the API's threads and the main thread; ends before the power.
  SerialExecutor powerRequests{"power-requests"};
  std::unique_ptr<HelperOnOffSchedules> onOffSchedules;
  std::unique_ptr<ServiceUnits> serviceUnits;
  std::unique_ptr<HBVPNHelper> vpnHelper;
  std::unique_ptr<ApplicationProxy> proxy;
  std::unique_ptr<ReleaseFolders> releases;
  std::unique_ptr<LinuxMachineControl> machine;
  std::unique_ptr<VpnControl> vpn;
  std::unique_ptr<NetworkManagerInfo> networkManager;
  std::unique_ptr<HBThread> thread;
};

std::unique_ptr<PlayerServices::Heartbeat> PlayerServices::buildHeartbeat(PlayerCallbacks* player, SystemAudio& audio,
                                                                          HBScreenshotHelper& screenshots,
                                                                          std::function<void(bool)> switchWebService,
                                                                          std::function<void()> computerNameChanged,
                                                                          MachineParts machineParts,
                                                                          const std::atomic<bool>* stopping) {
  auto h = std::make_unique<Heartbeat>();
  // 1. The player key (made on the first start) and the server key it trusts.
  h->signing = std::make_unique<HBSigningHelper>(usableKeyFolder(),
                                                 settings::managedConfiguration.text(kPinnedServerKey), stopping);
  // 2. The request sender.
  h->transport = std::make_unique<QtManagementTransport>();
  // 3. Monitoring: the sessions and the interval, the monitoring section, the system logs.
  h->cloudMonitoring = std::make_unique<HBCloudMonitoringHelper>(h->clock);
  h->networkManager = std::make_unique<NetworkManagerInfo>();
  h->monitoringHandler = std::make_unique<HBMonitoringHandlerLinux>(
      h->clock, *h->cloudMonitoring, monitoringSources(player, audio, *h->networkManager, machineParts.displays));
  h->monitoring = std::make_unique<HandlerMonitoringSection>(*h->monitoringHandler);
  h->systemLogs = std::make_unique<CollectedSystemLogs>(SystemLogCollector::shared());
  // 4. The task handler's signed requests and content downloads, then the handler with its
  //    operations; new task states wake the loop for a heartbeat.
  h->requester = std::make_unique<QueuedManagementRequester>(*h->transport, *h->signing);
  if (player) h->downloads = contentDownloads(*player, *h->signing);
  PlayerTaskHooks hooks = taskHooks(player, audio, *h->cloudMonitoring, screenshots.canTakeScreenshots(), h->loop,
                                    std::move(switchWebService));
  hooks.airServerSettingChanged = std::move(machineParts.receiverSettingChanged);
  hooks.setFlingoTouchpadMinimized = std::move(machineParts.setFlingoTouchpadMinimized);
  if (machineParts.applyFlingoRole) {
    hooks.applyFlingoRole = [api = std::move(hooks.applyFlingoRole),
                             discovery = std::move(machineParts.applyFlingoRole)](const std::string& role) {
      if (api) api(role);
      discovery(role);
    };
  }
  const auto settingsFolder = cleanupFolders().settings;
  buildMachineControl(*h, player, settingsFolder, std::move(computerNameChanged), std::move(machineParts));
  hooks.updateSudoersAndSchedules =
      [&requester = *h->requester, &schedules = *h->power->schedules](const Task& task) -> std::optional<std::string> {
    std::string password;
    try {
      password = PasswordRequest::getPassword(requester, getServerHost(), task);
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    if (auto error = runUpdateSudoersScript(HBFileManagementHelper::updateSudoersScript(), password)) return error;
    return schedules.applyForTask();
  };
  hooks.updateWakeOnMagicPacket = [&power = *h->power->power] {
    try {
      power.updateWakeOnMagicPacket();
    } catch (const std::exception& error) {
      LOG_ERROR("could not set wake on magic packets: {}", error.what());
    }
  };
  h->taskHandler = std::make_unique<HBTaskHandler>(
      [&sleeper = h->sleeper] { sleeper.wake(); }, h->clock, h->downloads.get(),
      [hooks = std::move(hooks), &requester = *h->requester, settingsFolder,
       machine = h->machine.get()](HBTaskHandler& handler) {
        return std::make_unique<ServerTaskOperations>(handler, hooks, requester, settingsFolder, machine);
      });
  h->tasks = std::make_unique<HeartbeatTasks>(*h->taskHandler);
  // 5. The content clean-up after each answer, reloading playback when the live content changed.
  HeartbeatPlayback& playback = player ? static_cast<HeartbeatPlayback&>(*player) : h->noPlayback;
  h->cleanup = std::make_unique<ContentCleanup>(cleanupFolders());
  h->content = std::make_unique<AssignedContentCleanup>(*h->cleanup, *h->taskHandler, playback);
  // 6. The heartbeat loop over all of it.
  h->thread = std::make_unique<HBThread>(
      HBThreadEnvironment{h->clock, h->sleeper, *h->signing, *h->transport, *h->monitoring, *h->cloudMonitoring,
                          *h->tasks, *h->systemLogs, playback, *h->vpn, *h->onOffSchedules, screenshots, *h->content});
  // A heartbeat that was verified: the launcher counts this start as good.
  h->thread->setHeartbeatVerifiedHandler([releases = h->releases.get()] { releases->clearStartAttempts(); });
  std::lock_guard lock(h->loop->mutex);
  h->loop->thread = h->thread.get();
  return h;
}

void PlayerServices::buildMachineControl(Heartbeat& h, PlayerCallbacks* player,
                                         const std::filesystem::path& settingsFolder,
                                         std::function<void()> computerNameChanged, MachineParts parts) {
  const QDBusConnection bus = QDBusConnection::systemBus();
  h.systemSettings = std::make_unique<LinuxSystemSettings>(bus);
  h.powerBackend = std::make_unique<LinuxPowerBackend>(bus);
  ManagementRequester& requester = *h.requester;
  h.onOffTimers = makeMainThreadOnOffTimers();
  h.power = MachinePower::make(MachinePower::Parts{
      h.clock, [] { return TimeZone::current(); }, *h.powerBackend, *h.onOffTimers,
      settingsFolder / "onOffSchedules.json",
      player ? std::function<std::optional<TimePoint>()>([player] { return player->nextContentStart(); }) : nullptr,
      [&requester](TimePoint at) {
        WakeupRequest::requestWakeup(requester, getServerHost(), at, settings::rebootOnWakeup.get());
      }});
  h.onOffSchedules = std::make_unique<HelperOnOffSchedules>(*h.power->schedules);
  // The VPN unit, the proxy of the player's own requests, the releases of the player.
  h.serviceUnits = std::make_unique<ServiceUnits>(bus);
  h.vpnHelper = std::make_unique<HBVPNHelper>(
      HBVPNHelper::Environment{*h.serviceUnits, [] { return getSerialNumber(); }, kInstalledVpnUnit, std::nullopt});
  h.vpn = std::make_unique<HelperVpnControl>(*h.vpnHelper);
  const auto keys = HBFileManagementHelper::keyDirectory();
  h.proxy = std::make_unique<ApplicationProxy>(keys.value_or(dataRoot()) / kProxyStoreName);
  h.proxy->restore();
  h.releases = std::make_unique<ReleaseFolders>(ReleaseFolders::defaultRoot());
  std::shared_ptr<LoopRef> loop = h.loop;
  h.machine = std::make_unique<LinuxMachineControl>(LinuxMachineControl::Environment{
      *h.systemSettings, *h.power->power, *h.power->schedules, [] { return TimeZone::current().name(); },
      [&requester](const Task& task) { return PasswordRequest::getPassword(requester, getServerHost(), task); },
      [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(kRestartExitStatus); }, Qt::QueuedConnection);
      },
      std::move(computerNameChanged), &requester, h.proxy.get(), h.vpnHelper.get(),
      [loop] {
        std::lock_guard lock(loop->mutex);
        if (loop->thread) loop->thread->cancelPendingVpnStop();
      },
      std::move(parts.reconfigureRfidReader), parts.displays, h.releases.get(), publisherKey, OBLANTO_VERSION,
      [] {
        const auto shown =
            SystemdLoginItem::runSystemctl({"--user", "show", kServiceUnitName, kReleaseStartProperties});
        return refuseReleaseStart(shown.status, shown.output);
      }});
}

PlayerServices::PlayerServices(SystemAudio& audio) : audio_(audio), volume_(std::make_unique<VolumeState>()) {}
PlayerServices::PlayerServices() : PlayerServices(SystemAudio::system()) {}

PlayerServices::~PlayerServices() {
  if (control_) {
    ComponentServices& services = ComponentServices::of(*control_);
    services.runTouchActions = nullptr;
    // The hub goes with this object; the controller may outlive it.
    services.playSound = nullptr;
    services.sendFlingo = nullptr;
    services.flingo = nullptr;
    services.flingoImage = nullptr;
    services.setFlingoSettingsEnabled = nullptr;
    services.pageFlingo.reset();
  }
  if (scannedControl_) ComponentServices::of(*scannedControl_).screenshots = nullptr;
  stop();
  if (appSigner_) appSigner_->set({});  // the key goes with the heartbeat
  std::unique_ptr<Heartbeat> heartbeat;
  {
    std::lock_guard lock(mutex_);  // the local API's sleep reads it
    heartbeat = std::move(heartbeat_);
  }
  heartbeat.reset();
  std::lock_guard lock(webMutex_);
  web_.reset();
}

std::unique_ptr<PlaybackControl> PlayerServices::makeControl() {
  auto made = std::make_unique<MainPlayControlAdapter>(*volume_, playbackPower());
  control_ = &made->control();
  adSchedulers_ = &made->adSchedulers();
  appSigner_ = made->advertisingApps().signer();
  if (!serialPorts_) serialPorts_ = makeSerialPortCatalog();
  actionIo_ = std::make_unique<EventActionIo>();
  actionRunner_ = std::make_unique<EventActionRunner>(*actionIo_, *serialPorts_);
  actionRunner_->setWebPageCode(showScannedCodeOnWebPage);
  ComponentServices::of(*control_).runTouchActions = [runner = actionRunner_.get()](const EventListenerItem& item,
                                                                                      PlayControl& control) {
    runner->handleActions(item, control);
  };
  FlingoHub::Options hubOptions{getSerialNumber(), std::nullopt};
  if (const auto resources = HBFileManagementHelper::resourcesDirectory())
    hubOptions.soundFolder = *resources / "sounds";
  flingoHub_ = std::make_unique<FlingoHub>(std::move(hubOptions));
  flingoReceiver_ = std::make_unique<FlingoReceiver>(*control_, *flingoHub_);
  ComponentServices& services = ComponentServices::of(*control_);
  FlingoHub* hub = flingoHub_.get();
  services.playSound = [hub](float volume, int type) { hub->playSound(volume, type == 0); };
  // A component pushed off an edge goes to the peer of that region, by reference to its media.
  services.sendFlingo = [hub](const std::string& cg, const std::string& media, MediaTypeEnum type,
                              ScreenRegion region) { hub->flingo(cg, media, type, region); };
  services.flingo = [hub](const std::string& cg, const std::string& media, MediaTypeEnum type) {
    hub->flingo(cg, media, type, ScreenRegion::Top);
  };
  services.flingoImage = [hub](const std::string& bytes) { hub->flingoImage(bytes); };
  services.setFlingoSettingsEnabled = [hub](bool on) { hub->setFlingoSettingsEnabled(on); };
  services.pageFlingo = std::make_shared<PlayerPageFlingo>(*hub);
  // The web pages' menu bars offer their hand-over while the selection has an address; the
  // content's templates read the selection under "flingo".
  SelectedFlingoScreen* selected = &services.selectedFlingoScreen();
  auto showSelection = [hub, selected, control = control_] {
    const auto& screen = hub->selectedFlingoScreen();
    selected->setScreen(screen ? std::optional<std::string>(screen->ip) : std::nullopt);
    control->setState({{"flingo", templateValue(screen)}});
  };
  QObject::connect(hub, &FlingoHub::selectionChanged, selected, showSelection);
  showSelection();
  return made;
}

HBScreenshotHelper& PlayerServices::screenshots() {
  if (!screenshots_)
    screenshots_ = std::make_unique<HBScreenshotHelper>(control_ ? HBScreenshotHelper::WindowGrab(playerWindowPicture)
                                                                 : HBScreenshotHelper::WindowGrab());
  return *screenshots_;
}

void PlayerServices::startHeartbeatThread() { startHeartbeat(control_); }

void PlayerServices::startHeartbeat(MainPlayControl* control) {
  if (runner_.joinable()) return;
  displays();  // made on the main thread, before the heartbeat's tasks use it
  HBScreenshotHelper& pictures = screenshots();
  if (control) {
    // The screen scanner takes its pictures while the heartbeat runs.
    ComponentServices::of(*control).screenshots = &pictures;
    scannedControl_ = control;
    callbacks_ = std::make_unique<PlayerCallbacks>(*control, *volume_);
    // The server's clicks land in the content area the touch overlay covers.
    callbacks_->setContentSize([this]() -> std::pair<double, double> {
      if (!touchOverlay_) return {0, 0};
      return {touchOverlay_->width(), touchOverlay_->height()};
    });
  } else {
    LOG_WARNING("the heartbeat runs without the player's playback");
  }
  LOG_INFO("HBThread created and started");
  runner_ = std::thread([this, pictures = &pictures] {
    MachineParts parts;
    parts.displays = displays_.get();
    // Handed to the main thread, not waited for: the task's worker must never wait for a main
    // thread that may itself be waiting for the heartbeat to stop.
    parts.reconfigureRfidReader = [this] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [this] { reconfigureRfidReader(); }, Qt::QueuedConnection);
    };
    parts.applyFlingoRole = [this](const std::string& role) {
      if (bonjour_) bonjour_->applyRole(role);
    };
    // A new touchpad size shows at once, unless the remote is open: it comes back in it when
    // the remote closes.
    parts.setFlingoTouchpadMinimized = [this](bool minimized) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [this, minimized] {
            if (flingoHub_ && !flingoHub_->enableFlingoRemote())
              flingoHub_->drawingVars().setTouchpadState(minimized ? TouchpadState::minimized
                                                                   : TouchpadState::default_);
          },
          Qt::QueuedConnection);
    };
    parts.receiverSettingChanged = [this] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [this] {
            if (receiverCheck_) receiverCheck_();
          },
          Qt::QueuedConnection);
    };
    auto heartbeat = buildHeartbeat(
        callbacks_.get(), audio_, *pictures, [this](bool start) { switchWebService(start); },
        [this] { restartDiscoveryForNewName(); }, std::move(parts), &stopping_);
    HBThread* loop = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (stopped_ || stopping_.load()) return;
      heartbeat_ = std::move(heartbeat);
      loop = heartbeat_->thread.get();
      // The advertising apps sign their web-proxy requests with the player's key.
      if (appSigner_)
        appSigner_->set(
            [signing = heartbeat_->signing.get()](std::string_view data) { return signing->signData(data); });
    }
    // At start the failure is only logged: the player runs on without wake on magic packets.
    try {
      heartbeat_->power->power->updateWakeOnMagicPacket();
    } catch (const std::exception& error) {
      LOG_INFO("wake on magic packets not set: {}", error.what());
    }
    loop->startAndKillVpn(kStartupVpnWindow);
    loop->runLoop();
  });
}

void PlayerServices::abandonHeartbeatStart() { stopping_.store(true); }

void PlayerServices::stop() {
  abandonHeartbeatStart();
  // Workers waiting for the main thread let go before the heartbeat is joined.
  if (callbacks_) callbacks_->close();
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (heartbeat_) heartbeat_->thread->stop();
  }
  if (runner_.joinable()) runner_.join();
}

bool PlayerServices::handleNotifiedTasks(std::vector<nlohmann::json> tasks) {
  std::lock_guard lock(mutex_);
  if (!heartbeat_ || !heartbeat_->tasks) return false;
  // Not on the main thread: a task's synchronous part may wait for it.
  heartbeat_->notifiedTasks.post(
      [handler = heartbeat_->tasks.get(), tasks = std::move(tasks)] { handler->handleTasks(tasks, false); });
  return true;
}

HBThread* PlayerServices::heartbeat() {
  std::lock_guard lock(mutex_);
  return heartbeat_ ? heartbeat_->thread.get() : nullptr;
}

bool PlayerServices::sleepMachine() {
  std::lock_guard lock(mutex_);
  if (!heartbeat_) {
    LOG_WARNING("sleep: the power commands are not ready yet; the machine stays awake");
    return false;
  }
  heartbeat_->powerRequests.post([power = heartbeat_->power->power.get()] { (void)power->sleepCommand(); });
  return true;
}

PlaybackPower PlayerServices::playbackPower() {
  PlaybackPower power;
  // Not on the main thread: booking the wake asks the management server, and asks the main
  // thread for the next content start.
  power.sleepCommand = [this](PlayControl&) { return sleepMachine(); };
  // Read from the stored schedule, so it is known before the heartbeat has set up the power.
  power.offTime = [] {
    return HBOnOffSchedulesHelper::scheduleDate(cleanupFolders().settings / "onOffSchedules.json",
                                                SystemClock::shared().now(), TimeZone::current());
  };
  return power;
}

void PlayerServices::createWebService(int port, PlaybackControl&) {
  if (!control_) {
    LOG_WARNING("WebService on port {}: no playback controller, no local HTTP API", port);
    return;
  }
  apiControl_ = std::make_unique<PlayerApiControl>(*control_);
  // Called on the main thread while the controller, and with it its ad schedulers, lives.
  apiControl_->setAdPlan([schedulers = adSchedulers_](std::int64_t number, bool single) {
    return schedulers ? schedulers->planLines(number, single) : std::vector<std::string>{};
  });
  // The installer's "savearrangement" keeps how the displays stand now (on the API's thread).
  apiControl_->setArrangementSaver([&helper = displays()]() -> std::optional<std::string> {
    try {
      helper.saveArrangement();
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::nullopt;
  });
  apiControl_->setSleeper([this] { sleepMachine(); });
  apiControl_->setFlingoReceiver(flingoReceiver_.get());
  apiControl_->setFlingoHub(flingoHub_.get());
  std::lock_guard lock(webMutex_);
  web_ = std::make_unique<WebService>(WebService::Options{.port = port, .screenshots = &screenshots()}, *apiControl_);
  LOG_INFO("WebService on port {} created", port);
}

void PlayerServices::startWebServer() {
  LOG_INFO("WebService startServer");
  std::lock_guard lock(webMutex_);
  if (web_) web_->startServer();
}

void PlayerServices::switchWebService(bool start) {
  std::lock_guard lock(webMutex_);
  if (!web_) return;
  if (start) {
    web_->startServer();
  } else {
    web_->stopServer();
  }
}

void PlayerServices::createBonjourService(PlaybackControl&) {
  if (!flingoHub_ || !flingoReceiver_) {
    LOG_WARNING("BonjourService: no playback controller, no discovery");
    return;
  }
  BonjourService::Options options;
  options.serial = getSerialNumber();
  options.computerName = [] { return computerName(); };
  options.hostName = [] { return QSysInfo::machineHostName().toStdString(); };
  options.ipAddress = [] {
    return HBIPAddressHelper::getIPAddress(readInterfaceAddresses(),
                                           readDefaultRoutes().value_or(std::vector<DefaultRoute>{}), true);
  };
  options.peerSecret = [] { return settings::peerSecret.get(); };
  options.isPeer = [](const QHostAddress& address) { return isPeerAddress(address); };
  bonjour_ = std::make_unique<BonjourService>(
      std::move(options), *flingoHub_,
      [receiver = flingoReceiver_.get()](PeerMessage&& message, const QHostAddress& sender) {
        return receiver->handleMessage(std::move(message), sender);
      });
  LOG_INFO("BonjourService: created for the role {}", settings::flingoType.get());
  bonjour_->start();
}
void PlayerServices::restartDiscoveryForNewName() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this] {
        if (!hasBonjourService()) return;
        stopBonjourServer();
        if (settings::flingoType.get() == "actor") configureAndStartBonjourServer();
      },
      Qt::QueuedConnection);
}
void PlayerServices::stopBonjourServer() {
  if (bonjour_) bonjour_->stopBonjourServer();
}
void PlayerServices::configureAndStartBonjourServer() {
  if (bonjour_) bonjour_->configureAndStartBonjourServer();
}
InputPlayback* PlayerServices::inputPlayback() {
  if (!control_) return nullptr;
  if (!serialPorts_) serialPorts_ = makeSerialPortCatalog();
  if (!inputPlayback_) inputPlayback_ = std::make_unique<PlayControlInputPlayback>(*control_);
  return inputPlayback_.get();
}

void PlayerServices::createSerialInput(PlaybackControl&) {
  InputPlayback* playback = inputPlayback();
  if (playback != nullptr) serialInput_ = SerialInput::create(*playback, *serialPorts_);
  if (!serialInput_) LOG_INFO("SerialInput: no serial-input port configured");
}
void PlayerServices::createRFIDReader(PlaybackControl&) {
  InputPlayback* playback = inputPlayback();
  if (playback != nullptr) rfidReader_ = RFIDReader::create(*playback, *serialPorts_);
  if (!rfidReader_) LOG_INFO("RFIDReader: the RFID reader is off");
}
QObject* PlayerServices::createTouchOverlay(QWindow* window) {
  if (!control_) return nullptr;
  const QSize size = window != nullptr ? window->size() : QSize();
  touchOverlay_ = std::make_unique<TUIOViewModel>(tuioClient(), std::make_unique<PlayControlTouchControl>(*control_),
                                                  window, size.width(), size.height());
  return touchOverlay_.get();
}

QVariantMap PlayerServices::handOverViews() {
  if (!flingoHub_) return {};
  if (!remoteHub_) {
    remoteHub_ = std::make_unique<FlingoRemoteHub>(*flingoHub_);
    remoteDrawing_ = std::make_unique<DrawingRemote>(flingoHub_->drawingVars(), *remoteHub_);
    remoteActions_ = std::make_unique<RemoteActions>(*remoteHub_, *remoteDrawing_);
    if (control_) {
      tileContents_ = std::make_unique<TileContents>(*control_);
      remoteActions_->setTileContents(tileContents_.get());
    }
    remoteScreens_ = std::make_unique<ScreenListModel>(*flingoHub_, *remoteHub_, *remoteDrawing_);
    handOverAlert_ = std::make_unique<AlertController>();
  }
  return {{QStringLiteral("flingoHub"), QVariant::fromValue<QObject*>(flingoHub_.get())},
          {QStringLiteral("flingoDrawing"), QVariant::fromValue<QObject*>(remoteDrawing_.get())},
          {QStringLiteral("flingoActions"), QVariant::fromValue<QObject*>(remoteActions_.get())},
          {QStringLiteral("flingoScreenList"), QVariant::fromValue<QObject*>(remoteScreens_.get())},
          {QStringLiteral("flingoAlert"), QVariant::fromValue<QObject*>(handOverAlert_.get())}};
}

void PlayerServices::reconfigureRfidReader() {
  if (settings::RFIDReaderActive.get()) {
    if (rfidReader_) {
      rfidReader_->reconfigure();
    } else if (control_) {
      InputPlayback* playback = inputPlayback();
      if (playback != nullptr) rfidReader_ = RFIDReader::create(*playback, *serialPorts_);
    }
  } else if (rfidReader_) {
    rfidReader_->shutDown();
    rfidReader_.reset();
  }
}

HBDisplayHelper& PlayerServices::displays() {
  if (!displays_) {
    displayBackend_ = std::make_unique<RandrDisplayBackend>();
    displayPower_ = std::make_unique<LinuxPowerBackend>(QDBusConnection::systemBus());
    const auto settingsFolder = HBFileManagementHelper::directory(
        HBFileManagementHelper::settingsFolder, HBFileManagementHelper::applicationSupportDirectory());
    displays_ = std::make_unique<HBDisplayHelper>(HBDisplayHelper::Environment{
        *displayBackend_, SystemClock::shared(),
        settingsFolder ? *settingsFolder / "ScreenArrangement.plist" : std::filesystem::path(),
        [](std::chrono::milliseconds after, std::function<void()> action) {
          QTimer::singleShot(after, QCoreApplication::instance(), std::move(action));
        },
        displayPower_.get(), [] { SystemLogCollector::shared().saveUnsentLogs(); }});
  }
  return *displays_;
}

void PlayerServices::loadDisplayArrangement() {
  // Both failures (no arrangement saved yet, a file of another kind) leave the displays as they are.
  try {
    displays().loadArrangement();
  } catch (const std::exception& error) {
    LOG_INFO("HBDisplayHelper loadArrangement: {}", error.what());
  }
}
void PlayerServices::clearFlingoOnPeers() {
  if (!flingoHub_) return;
  // The player is ending: a short wait for the peer, never a hang on one that does not answer.
  auto done = std::make_shared<bool>(false);
  flingoHub_->clearFlingo(std::nullopt, true, [done] { *done = true; });
  QDeadlineTimer deadline(2000);
  while (!*done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace oblanto
