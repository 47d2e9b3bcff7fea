#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ads/ad_schedulers.h"
#include "ads/advertising_apps.h"
#include "app/playback_control.h"
#include "base/model/clock.h"

namespace oblanto {

class Audio;
class MainPlayControl;
class NetworkThread;
class PlayControl;
class MenuOverlayModel;
class PlayerFrontViewModel;
class PlaybackTimers;
class ComponentFactory;
class SlidePlayRecorder;
class VolumeState;

// The machine's power as the content-driven idle check of playback asks it: the sleep (false
// when it cannot be asked) and today's off time.
struct PlaybackPower {
  std::function<bool(PlayControl&)> sleepCommand;
  std::function<std::optional<TimePoint>()> offTime;
};

// The application's calls onto the one MainPlayControl. The controller is created with its
// environment and its asynchronous start is queued, as the root view does when it is made.
class MainPlayControlAdapter final : public PlaybackControl {
 public:
  // `volume` is the player's one volume level; it outlives the controller.
  explicit MainPlayControlAdapter(VolumeState& volume, PlaybackPower power = {});
  ~MainPlayControlAdapter() override;

  void setTrigger(TriggerKind trigger) override;
  void resetStateForWake() override;
  void play() override;
  void stop() override;
  void retryConnection() override;
  bool hasBackgroundControl() const override;
  void backgroundPlay() override;
  void backgroundStop() override;
  void backgroundRetryConnection() override;
  void startTouchTimeoutTimer() override;
  void playPreviousSlide() override;
  bool playNextFromMainSlide() override;
  bool advertisingAppsEmpty() const override;
  void loadAdvertisingSettings() override;
  void restartSyncSocket() override;
  QObject* viewState() override;
  QObject* playerState() override;
  QObject* notification() override;
  QObject* frontStates() override;
  QObject* menuOverlay() override;
  QObject* flingoLayers() override;
  QObject* frontView() override;
  void setWindowKeeper(WindowKeeper& keeper) override;

  MainPlayControl& control() { return *control_; }
  // The ad schedulers of the loaded content, rebuilt on every content load and on new groups.
  AdSchedulers& adSchedulers() { return *adSchedulers_; }
  // The advertising apps of the setting "advertising", loaded at start and after app settings change.
  AdvertisingApps& advertisingApps() { return *apps_; }

 private:
  AdSchedulers::Environment adSchedulersEnvironment();
  AdvertisingAppEnvironment advertisingAppEnvironment();

  std::unique_ptr<PlaybackTimers> timers_;
  std::unique_ptr<ComponentFactory> factory_;
  std::unique_ptr<SlidePlayRecorder> playRecorder_;
  std::unique_ptr<AdSchedulers> adSchedulers_;  // walks on timers_; outlives the controller
  std::unique_ptr<Audio> audio_;                // the interface sounds; outlives the controller
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // what the apps' hops check
  std::unique_ptr<NetworkThread> appNetwork_;                   // the apps' requests; outlives them
  std::unique_ptr<AdvertisingApps> apps_;
  std::unique_ptr<MainPlayControl> control_;
  std::unique_ptr<MenuOverlayModel> menuOverlay_;  // goes before the controller it follows
  std::unique_ptr<PlayerFrontViewModel> frontView_;  // as well
  int vioohLoads_ = 0;  // the advertising settings loads; the latest makes the VIOOH client
};

}  // namespace oblanto
