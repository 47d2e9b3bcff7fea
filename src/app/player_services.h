#pragma once

#include <QPointer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "ads/advertising_apps.h"
#include "app/main_play_control_adapter.h"
#include "app/playback_control.h"
#include "app/startup_services.h"

namespace oblanto {

class BonjourService;
class AlertController;
class DrawingRemote;
class FlingoHub;
class FlingoRemoteHub;
class TileContents;
class RemoteActions;
class ScreenListModel;
class FlingoReceiver;

class AdSchedulers;
class HBDisplayHelper;
class HBScreenshotHelper;
class EventActionIo;
class EventActionRunner;
class HBThread;
class InputPlayback;
class MainPlayControl;
class PlayerApiControl;
class RFIDReader;
class SerialInput;
class SerialPortCatalog;
class LinuxPowerBackend;
class TUIOViewModel;
class PlayerCallbacks;
class RandrDisplayBackend;
class SystemAudio;
class VolumeState;
class WebService;

// The services the start-up creates beside the window, and where each is wired: the playback
// controller, then the heartbeat with everything it drives (the player key, the request sender,
// monitoring, the task handler and its operations, the content clean-up and downloads), and the
// local HTTP API, which the server tasks start and stop. The serial text input and the RFID reader
// play the codes they read; the server's RFID settings start, reconfigure or stop the reader. The
// displays are those of the X server: their saved arrangement is applied at start and after each
// change. Discovery between players follows the Flingo role: an actor advertises itself and shows
// what its controllers hand over, a controller lists its peers.
// Made and called on the main thread.
class PlayerServices final : public StartupServices {
 public:
  // `audio` is the machine's output that the volume tasks set.
  explicit PlayerServices(SystemAudio& audio);
  PlayerServices();  // the machine's own audio output
  ~PlayerServices() override;  // stops the heartbeat
  PlayerServices(const PlayerServices&) = delete;
  PlayerServices& operator=(const PlayerServices&) = delete;

  // The one playback controller with the player's own environment; its start is queued.
  std::unique_ptr<PlaybackControl> makeControl();
  // What the controller's content-driven idle check asks of the machine's power: the sleep,
  // handed to the heartbeat's power commands, and today's off time from the stored schedule.
  PlaybackPower playbackPower();
  // The screens' picture: of the player's window where the screens cannot be grabbed, once a
  // controller shows one (main thread).
  HBScreenshotHelper& screenshots();
  // The player's one volume level: the controller's components follow it, the tasks set it.
  VolumeState& volumeState() { return *volume_; }

  // The heartbeat, wired to the controller made above.
  void startHeartbeatThread() override;
  bool handleNotifiedTasks(std::vector<nlohmann::json> tasks) override;
  // The heartbeat wired to `control` (a test's own controller); without one it runs alone.
  // Builds everything on the heartbeat's own thread (the first start makes the player key, which
  // takes a while) and runs the loop there; returns at once.
  void startHeartbeat(MainPlayControl* control);
  // The player is quitting: a heartbeat still starting gives up (a first start's key generation
  // at its next step) and never runs its loop; returns at once. stop() still joins it.
  void abandonHeartbeatStart();
  // Lets go of the callers waiting for the main thread, then stops and joins the heartbeat.
  void stop();
  // None until the heartbeat is built.
  HBThread* heartbeat();
  // None without a controller.
  PlayerCallbacks* callbacks() { return callbacks_.get(); }

  void createWebService(int port, PlaybackControl& control) override;
  void startWebServer() override;
  // The task hooks' way to the local API: starts or stops it by its settings (any thread).
  void switchWebService(bool start);
  void createBonjourService(PlaybackControl& control) override;
  bool hasBonjourService() const override { return bonjour_ != nullptr; }
  // The hand-over's shared state and an actor's receiving side; none before makeControl().
  FlingoHub* flingoHub() { return flingoHub_.get(); }
  FlingoReceiver* flingoReceiver() { return flingoReceiver_.get(); }
  BonjourService* bonjourService() { return bonjour_.get(); }
  void stopBonjourServer() override;
  void configureAndStartBonjourServer() override;
  void createSerialInput(PlaybackControl& control) override;
  void createRFIDReader(PlaybackControl& control) override;
  QObject* createTouchOverlay(QWindow* window) override;
  QVariantMap handOverViews() override;
  // None when the setting is off or no port is configured.
  RFIDReader* rfidReader() { return rfidReader_.get(); }
  SerialInput* serialInput() { return serialInput_.get(); }
  void loadDisplayArrangement() override;
  // The displays and their arrangement; none until the first use on the main thread.
  HBDisplayHelper& displays();
  // The RFID settings just stored: the reader starts, takes them or stops (main thread).
  void reconfigureRfidReader();
  void clearFlingoOnPeers() override;
  void setReceiverCheck(std::function<void()> recheck) override { receiverCheck_ = std::move(recheck); }

 private:
  struct Heartbeat;  // what the heartbeat's thread builds
  // What the machine tasks reach of the player's main-thread services.
  struct MachineParts {
    HBDisplayHelper* displays = nullptr;
    std::function<void()> reconfigureRfidReader;  // hands the work to the main thread
    std::function<void()> receiverSettingChanged;  // likewise
    std::function<void(const std::string& role)> applyFlingoRole;  // discovery by the new role; any thread
    std::function<void(bool minimized)> setFlingoTouchpadMinimized;  // hands the work to the main thread
  };
  // The start-up order of the heartbeat and everything it drives.
  static std::unique_ptr<Heartbeat> buildHeartbeat(PlayerCallbacks* player, SystemAudio& audio,
                                                   HBScreenshotHelper& screenshots,
                                                   std::function<void(bool)> switchWebService,
                                                   std::function<void()> computerNameChanged, MachineParts machineParts,
                                                   const std::atomic<bool>* stopping = nullptr);
  static void buildMachineControl(Heartbeat& h, PlayerCallbacks* player, const std::filesystem::path& settingsFolder,
                                  std::function<void()> computerNameChanged, MachineParts parts);
  // A renamed computer: discovery starts again under the new name (on the main thread).
  void restartDiscoveryForNewName();
  // The local API's sleep and the content-driven idle check's: the power commands put the
  // machine to sleep on a worker of the heartbeat's; returns at once (any thread), false when the
  // power commands are not set up yet.
  bool sleepMachine();

  SystemAudio& audio_;
  std::unique_ptr<VolumeState> volume_;         // outlives the controller and the callbacks
  QPointer<MainPlayControl> control_;           // owned by the start-up once made
  // Signs the advertising apps' proxy requests with the heartbeat's key while the heartbeat lives.
  std::shared_ptr<AdvertisingApps::Signer> appSigner_;
  AdSchedulers* adSchedulers_ = nullptr;        // the controller's; read only while control_ lives
  std::unique_ptr<PlayerCallbacks> callbacks_;  // outlives the heartbeat that calls it
  // The picture of the screens that the heartbeat, the screen scanner and the local API take;
  // outlives all three.
  std::unique_ptr<HBScreenshotHelper> screenshots_;
  QPointer<MainPlayControl> scannedControl_;    // whose screen scanners take them
  std::mutex mutex_;                            // guards stopped_ and heartbeat_
  bool stopped_ = false;
  // Set when the player quits: a first start's key generation gives up, so the runner ends soon.
  std::atomic<bool> stopping_{false};
  std::unique_ptr<Heartbeat> heartbeat_;
  std::thread runner_;
  std::unique_ptr<FlingoHub> flingoHub_;
  std::unique_ptr<FlingoReceiver> flingoReceiver_;
  // The remote's side of the hub, made with the root view; each after what it uses.
  std::unique_ptr<FlingoRemoteHub> remoteHub_;
  std::unique_ptr<DrawingRemote> remoteDrawing_;
  std::unique_ptr<TileContents> tileContents_;
  std::unique_ptr<RemoteActions> remoteActions_;
  std::unique_ptr<ScreenListModel> remoteScreens_;
  std::unique_ptr<AlertController> handOverAlert_;
  std::unique_ptr<BonjourService> bonjour_;
  std::function<void()> receiverCheck_;  // main thread
  std::unique_ptr<PlayerApiControl> apiControl_;
  std::mutex webMutex_;  // guards web_ against the task hooks
  std::unique_ptr<WebService> web_;
  // The code readers, after what they use.
  std::unique_ptr<SerialPortCatalog> serialPorts_;
  std::unique_ptr<InputPlayback> inputPlayback_;
  std::unique_ptr<SerialInput> serialInput_;
  std::unique_ptr<RFIDReader> rfidReader_;
  std::unique_ptr<TUIOViewModel> touchOverlay_;
  std::unique_ptr<RandrDisplayBackend> displayBackend_;
  std::unique_ptr<LinuxPowerBackend> displayPower_;  // the missing-display restart
  std::unique_ptr<HBDisplayHelper> displays_;
  // What touched content runs: the listeners' actions, their network and serial work.
  std::unique_ptr<EventActionIo> actionIo_;
  std::unique_ptr<EventActionRunner> actionRunner_;
  InputPlayback* inputPlayback();
};

}  // namespace oblanto
