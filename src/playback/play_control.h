#pragma once

#include <QObject>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playback/current_state.h"
#include "playback/front_view_states.h"
#include "playback/identification_timeout.h"
#include "playback/menu_state.h"
#include "playback/model/playlist_walker.h"
#include "playback/playback_environment.h"
#include "playback/scheduler.h"
#include "playback/sync_view_control.h"

namespace oblanto {

// The playback controller: walks programs, timelines and slides over the loaded roots and reacts
// to triggers. Everything runs on the main thread; callers on other threads use runOnMainSync.
class PlayControl : public QObject {
  Q_OBJECT

 public:
  explicit PlayControl(PlaybackEnvironment env, QObject* parent = nullptr);
  // A secondary controller over the same roots (the playlist component's channel). It plays only
  // what it is given; its play() does nothing.
  PlayControl(PlaybackEnvironment env, PlaylistState::Roots playlists, PlayControl* main, QObject* parent = nullptr);
  ~PlayControl() override;

  CurrentState& current() { return current_; }
  const CurrentState& current() const { return current_; }
  PlaybackTimers& timers() const { return *env_.timers; }
  ComponentFactory& factory() const { return *env_.factory; }
  SlidePlayRecorder* playRecorder() const { return env_.playRecorder; }
  // The player's volume level that every sounding component follows.
  VolumeState& volumeState() const { return *env_.volumeState; }
  const PlaybackEnvironment& environment() const { return env_; }
  TimeZone timeZone() const;
  TimePoint now() const { return env_.timers->now(); }
  Scheduler* scheduler() const { return scheduler_.get(); }
  MenuState& menuState() { return menuState_; }
  FrontViewStates& frontStates() { return frontStates_; }
  PlayerState& player() { return player_; }
  PlaylistWalker& walker() { return walker_; }
  const PlaylistState::Roots& playlists() const { return current_.playlistState().playlists(); }
  PlayControl* mainControl() const { return main_; }
  SyncController* syncController() const { return syncController_.get(); }
  SyncViewControl& syncInfo() { return syncInfo_; }
  const SyncViewControl& syncInfo() const { return syncInfo_; }

  // Lookups over the loaded roots, first hit wins.
  const PlayNode* findGroup(const std::string& id) const;
  const PlayNode* findGroupByName(const std::string& name) const;
  const PlayNode* findGroupBySyncId(const std::string& syncId) const;
  const std::shared_ptr<const PlayNode>* rootOf(const PlayNode* node) const;
  std::vector<PlaybackComponent*> currentComponentModels() const;
  PlaybackComponent* findComponentModel(const std::string& id) const;
  // The component under a point of the content area: the foreground slide first, then the main
  // and the background one; within a slide the highest z first; hidden and delayed ones skipped.
  PlaybackComponent* componentAt(double x, double y) const;

  // Regular playback in a queued task; calls while one is pending are coalesced.
  virtual void play();
  // Starts a node by its own level; `level` content replaces only the node's layer when its
  // program already plays. True when the target layer shows a slide.
  bool play(const PlayNode* element, std::optional<PlaylistLevel> level, bool manual);
  bool play(const std::string& id, std::optional<PlaylistLevel> level, bool manual);
  void playOnStart();
  virtual void stop(std::optional<Trigger> trigger = std::nullopt);
  virtual void pause();
  virtual void resume();
  void playNextSlide(const PlayNode* slide, PlaylistLevel level, bool stopAtEnd, bool manual);
  void playPreviousSlide(PlaylistLevel level, bool stopAtEnd, bool manual);
  void playFallback();
  virtual void retryConnection();
  bool hasFallbackInformation() const { return fallback_.has_value(); }

  virtual void addToManualPlayHistory(const PlayNode* previous);
  virtual void menuButtonPressed();
  virtual void startTouchTimeoutTimer();
  // While a viewer handles a component the player does not go home.
  void cancelTouchTimeoutTimer();
  void handleSwipe(double dx, double dy);

  const nlohmann::json& mustacheData() const { return mustacheData_; }
  void setState(const nlohmann::json& values);
  void updateMustacheData();
  void sendManualSyncPacket(const std::string& syncId, double delay);
  // Synchronised playback switched off by hand; takes effect at the next restart of the sync.
  bool manuelSyncOff() const { return manuelSyncOff_; }
  void setManuelSyncOff(bool off) { manuelSyncOff_ = off; }

  // The scope of the natural advance: the level of the node last started.
  PlaylistLevel scope() const { return scope_; }
  // The last main-layer step wrapped its timeline around.
  bool mainLoop() const { return mainLoop_; }
  // Called by a slide model whose duration ended.
  void slideDurationEnded(SlideViewModel& model);
  // The model's slide nears its end: its layer prepares the slide the walk will show next.
  void prepareNextSlide(SlideViewModel& model);
  // What follows the model's slide when it ends by itself, for the master's announcement.
  std::optional<PeekedStep> nextForSync(const SlideViewModel& model) const;
  // Makes a new scheduler over the given roots (the content-load job).
  void replaceScheduler(std::unique_ptr<Scheduler> scheduler);

 signals:
  // The program or a layer changed: a tool can print what plays now.
  void playbackChanged();

 protected:
  void regularPlayback();
  void startProgram(const PlayNode& program, std::optional<Timeline> startLayer, const PlayNode* startSlide);
  void stepForward(const PlayNode& slide, Timeline layer, PlaylistLevel scope, bool stopAtEnd, bool manual);
  void showOnLayer(Timeline layer, const PlayNode* slide);
  void clearAll();
  void markManual(const PlayNode* node);
  // The RFID variables of the components just started show the empty text again.
  void resetRFIDData(std::initializer_list<Timeline> layers);

  PlaybackEnvironment env_;
  CurrentState current_;
  MenuState menuState_;
  FrontViewStates frontStates_;
  IdentificationTimeout identificationTimeout_{frontStates_, env_.timers};
  PlayerState player_;
  PlaylistWalker walker_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<SyncController> syncController_;
  SyncViewControl syncInfo_;
  PlayControl* main_ = nullptr;
  PlaylistLevel scope_ = PlaylistLevel::root;
  bool mainLoop_ = false;
  bool playPending_ = false;
  nlohmann::json mustacheData_ = nlohmann::json::object();
  nlohmann::json stateData_ = nlohmann::json::object();
  struct Fallback {
    enum class Kind { group, web } kind;
    TimePoint since;
  };
  std::optional<Fallback> fallback_;
  std::optional<PlaybackTimers::Id> touchTimeoutTimer_;
  bool manuelSyncOff_ = false;
};

}  // namespace oblanto
