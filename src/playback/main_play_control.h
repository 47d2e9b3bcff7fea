#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "playback/play_control.h"
#include "playback/player_notification.h"

namespace oblanto {

// The player's one controller: loads the content groups, owns the scheduler, and handles the
// touch timeout, the menu button and the manual-play history.
class MainPlayControl final : public PlayControl {
  Q_OBJECT

 public:
  explicit MainPlayControl(PlaybackEnvironment env, QObject* parent = nullptr);
  ~MainPlayControl() override;

  // The start sequence: sync set-up, then start without content or the content load.
  void start();
  // Queues the content-load job; `done` runs on the main thread once the new content plays.
  void reload(std::function<void()> done = {});
  bool startedWithoutContent() const { return withoutContent_; }
  bool loading() const { return loading_; }

  // The tree of one content group, none when it has none.
  std::shared_ptr<const PlayNode> loadContentgroup(const std::string& name, const std::filesystem::path& groups);
  void restartSync();
  // The sync identifier set at run time (the local API's sync route); a slave prefers it to the
  // setting.
  const std::optional<std::string>& dynamicSyncIdentifier() const { return dynamicSyncIdentifier_; }
  void setDynamicSyncIdentifier(std::string id) { dynamicSyncIdentifier_ = std::move(id); }
  // The first group of the loaded trees, in pre-order, with this sync id; built at each load.
  const PlayNode* groupBySyncId(const std::string& syncId) const;

  // Sleep and wake of the machine.
  void sleep();
  void wake();

  using PlayControl::play;
  void play() override;
  void stop(std::optional<Trigger> trigger = std::nullopt) override;
  void pause() override;
  void resume() override;
  void addToManualPlayHistory(const PlayNode* previous) override;
  void menuButtonPressed() override;
  void startTouchTimeoutTimer() override;

  PlayControl* backgroundControl() const { return backgroundControl_.get(); }
  // The notification the player view shows.
  PlayerNotification& notificationModel() { return notification_; }
  const std::deque<const PlayNode*>& manualPlayHistory() const { return history_; }
  bool touchTimeoutArmed() const { return touchTimeoutTimer_.has_value(); }
  static constexpr std::size_t kHistoryLimit = 50;

 signals:
  void contentLoaded();

 private:
  struct ContentLoad;
  void postContentLoad();
  void runContentLoad();
  // Off the main thread: touches nothing of the controller.
  static void decodeGroups(ContentLoad& load, const ContentGroupLoader& loadGroup);
  void finishContentLoad(ContentLoad& load, std::vector<std::function<void()>> waiting);
  void buildRfidMap();
  void buildSyncIdIndex();
  void playHomeElement();

  std::unique_ptr<PlayControl> backgroundControl_;  // never made here; every use is guarded
  std::deque<const PlayNode*> history_;
  PlaylistState::Roots retired_;  // the previous trees, kept until the next load lets them go off the main thread
  std::vector<std::function<void()>> waiting_;
  bool loading_ = false;
  bool loadQueued_ = false;
  bool withoutContent_ = false;
  std::optional<std::string> dynamicSyncIdentifier_;
  std::unordered_map<std::string, const PlayNode*> syncIdIndex_;
  PlayerNotification notification_;
};

}  // namespace oblanto
