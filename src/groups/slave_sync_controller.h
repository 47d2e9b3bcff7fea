#pragma once

#include <QObject>
#include <QPointer>
#include <QUdpSocket>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "groups/configured_group_key.h"
#include "groups/model/sync_limits.h"
#include "groups/model/world_sync_document.h"
#include "groups/world_sync_reader.h"
#include "playback/model/timeline.h"
#include "playback/playback_timers.h"
#include "playback/slide_view_model.h"
#include "playback/sync_controller.h"

namespace oblanto {

class MainPlayControl;
class PlayNode;
class PlaybackComponent;
class SlideViewModel;
class ViewState;

// A slave of a sync group: joins the group, takes the messages of its own group's master and
// plays what they name; while it follows, its own schedule rests, and when the master leaves or
// falls silent for 12 s it plays its own programme again. Main thread only.
//
// Every timer it schedules (action timers, the watchdog, retries) is its own and ends with stop(),
// so nothing a datagram asked for changes playback after sync is switched off.
class SlaveSyncController final : public QObject, public SyncController {
  Q_OBJECT

 public:
  explicit SlaveSyncController(MainPlayControl& control);
  ~SlaveSyncController() override;

  bool isMaster() const override { return false; }
  void stop() override;
  void restart() override;
  void leaveMaster() override;
  void stayWithoutMaster() override;
  void refreshWorldSync() override;

  // One datagram as it came from the group (the tests hand some in directly), `waited` seconds
  // after it reached the host.
  void receiveSyncData(std::string_view bytes, const QHostAddress& from = {}, double waited = 0);
  // Applies a message of this group; `delay` is how long an action waits. The timer of the
  // actions that schedule one (play_composition, play_component, stop_component, master_leave).
  std::optional<PlaybackTimers::Id> handleSyncPacket(const SyncMessage& message, std::optional<double> referenceTime,
                                                     bool forceReplace, double delay);
  // World sync: one document of the master, as read from the store.
  void applyWorldSyncDocument(const WorldSyncDocument& document);
  const WorldSyncReader* worldSyncReader() const { return worldReader_.get(); }
  std::size_t worldTimerCount() const { return timerList_.size(); }

  bool ready() const { return ready_; }
  bool stopped() const { return stopped_; }
  // A status named a slide that is not shown: the next one replaces it.
  bool replacePending() const { return doReplaceNext_; }
  bool watchdogArmed() const { return returnTimer_.has_value(); }
  std::size_t pendingActions() const { return actionTimers_.size(); }
  std::size_t heldSlides() const;
  // A component action whose sync id names no component shown now waits among at most this many
  // (the oldest goes first): a datagram of a new id each time sets no new action in motion.
  static constexpr std::size_t kMaxUnshownComponentActions = 32;
  // No more actions wait than this, however they came.
  static constexpr std::size_t kMaxPendingActions = 512;
  // How much longer than its own duration a slide waits for an announced replacement.
  static constexpr double kHoldMarginSeconds = 5.0;
  static constexpr std::chrono::milliseconds kWatchdog{12000};

 private:
  void setup();
  void startWorldTimer();
  void pollWorldSync();
  void applyWorldSyncTask(const SyncMessage& task, double time, std::optional<double> referenceTime);
  void scheduleInRun(std::chrono::milliseconds delay, void (SlaveSyncController::*step)());
  // `slot` names what the action does to what ("replace:main", "play_component:<id>"): a newer
  // action of the same slot cancels the pending one, so a datagram can set in motion one thing
  // per element and layer, however many come. None when kMaxPendingActions wait already.
  std::optional<PlaybackTimers::Id> scheduleAction(double delay, std::function<void()> action, std::string slot = {});
  void dropAction(PlaybackTimers::Id id);
  // Holds the slide's end for the announced replacement, at most for its own duration and a margin.
  void holdForReplacement(SlideViewModel& old);
  void cancelAll();
  void readPending();
  void restartReturnTimer();
  void returnTimerFired(PlaybackTimers::Id id);
  void enterSyncMode();
  void leaveSync();
  void startSyncedElement(std::optional<Timeline> timeline, const PlayNode& element, bool restartLayers);
  void restartSideLayer(Timeline side);
  void handleStatus(const SyncMessage& message, std::optional<double> referenceTime, bool forceReplace);
  void logRefusal(SyncRefusal refusal);
  // The socket reported an error outside the set-up: its receiving failed.
  void socketFailed(QAbstractSocket::SocketError error);
  // The socket broke under a running slave: reported, SLAVE_ERROR, and set up again.
  void interrupted(const std::string& error);
  void noteMaster(const SyncMessage& message, const QHostAddress& from);
  // A component shown on one of the layers, with the slide that shows it.
  struct ShownComponent {
    SlideViewModel* slide;
    PlaybackComponent* model;
    ViewState* state;
  };
  // Foreground, main, background, each in its components' order.
  std::vector<ShownComponent> findComponents(const std::string& syncId) const;
  static bool startedBy(const ShownComponent& c, std::optional<double> referenceTime);
  std::optional<PlaybackTimers::Id> scheduleComponentAction(const SyncMessage& message,
                                                            std::optional<double> referenceTime, double delay);
  // The element of that sync id in the content loaded now. Actions keep the id, never the element:
  // a content load while they wait frees the tree.
  const PlayNode* findGroup(const std::string& syncId) const;
  SlideViewModel* findSlideModel(const std::string& syncId, Timeline* layer = nullptr) const;
  std::string expectedIdentifier() const;
  double nowSeconds() const;

  MainPlayControl& control_;
  PlaybackTimers& timers_;
  QUdpSocket socket_;
  bool ready_ = false;
  bool stopped_ = false;
  bool settingUp_ = false;  // what the socket reports meanwhile is the set-up's to handle
  bool doReplaceNext_ = false;
  std::uint64_t run_ = 0;
  std::set<PlaybackTimers::Id> actionTimers_;
  std::map<std::string, PlaybackTimers::Id> actionSlots_;
  // The slots of the component actions for components not shown when they came, oldest first.
  std::deque<std::string> unshownComponentSlots_;
  std::set<PlaybackTimers::Id> runTimers_;
  std::optional<PlaybackTimers::Id> returnTimer_;
  std::map<SyncRefusal, TimePoint> lastRefusalLog_;
  // The masters heard lately for this group, by address, and when two were last reported.
  std::map<std::string, TimePoint> masters_;
  std::optional<TimePoint> lastTwoMastersLog_;
  ConfiguredGroupKey key_;
  SyncReplayGuard replayGuard_;
  // Slides whose end was held for a replacement the master announced, and whether the bound of
  // that hold ran out (a slide is held once).
  struct Hold {
    QPointer<SlideViewModel> slide;
    bool released = false;
  };
  std::vector<Hold> held_;
  // World sync: the reader, the action timers of the document's tasks by uuid, the last
  // document applied, and stale documents in a row.
  std::unique_ptr<WorldSyncReader> worldReader_;
  std::optional<PlaybackTimers::Id> worldTimer_;
  std::map<std::string, PlaybackTimers::Id> timerList_;
  std::string previousID_;
  int staleInARow_ = 0;
  std::string lastStaleUuid_;
  std::optional<TimePoint> lastStaleLog_;
  std::optional<TimePoint> lastIdentifierLog_;
};

}  // namespace oblanto
