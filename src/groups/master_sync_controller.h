#pragma once

#include <QObject>
#include <QUdpSocket>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "groups/configured_group_key.h"
#include "groups/model/sync_packet.h"
#include "groups/sync_group_address.h"
#include "groups/world_sync_store.h"
#include "groups/world_sync_uploader.h"
#include "playback/playback_timers.h"
#include "playback/sync_controller.h"

namespace oblanto {

class MainPlayControl;

// The master of a sync group: binds the sync port, sends what this player shows every second and
// every action that playback hands it to the group, and never listens. Main thread only.
//
// Every retry and restart it schedules belongs to one run; stop() ends the run and cancels them,
// so a controller that was stopped and dropped never sends again.
class MasterSyncController final : public QObject, public SyncController {
  Q_OBJECT

 public:
  // `makeWorldSyncStore` makes the object store of world sync ("sync_world"); none: world sync
  // cannot be set up. `hasNetworkInterface` tells whether the network path has an interface now
  // (a failed connection is reported only then); none counts as yes.
  explicit MasterSyncController(MainPlayControl& control, WorldSyncStoreMaker makeWorldSyncStore = {},
                                std::function<bool()> hasNetworkInterface = {});
  ~MasterSyncController() override;

  bool isMaster() const override { return true; }
  void stop() override;
  void restart() override;
  void sendMasterLeave() override;
  void sendManualSyncPacket(const std::string& syncId, double delay) override;
  void sendSyncTask(const SyncTask& task) override;

  // The sync ids of the slides shown now: background, main, foreground; empty ids left out.
  std::vector<std::string> statusIds() const;
  // Encodes and sends one message to the group. True when the whole datagram went to the socket.
  bool sendSyncPacket(const SyncMessage& message);
  // The message of the last manual play.
  const std::optional<SyncMessage>& latestManuelAction() const { return latestManuelAction_; }
  bool stopped() const { return stopped_; }
  bool ready() const { return ready_; }

  // A message with the group, clock and uuid of this master.
  SyncMessage makeSyncPacket(const SyncPacketFields& fields) const;
  // The message of a task playback prepared, under the task's own uuid when it has one.
  SyncMessage messageOf(const SyncTask& task) const;

  // World sync: the tasks of the next document for a status message, in order: the status, the
  // prepared slide ends of the foreground, background and main slide, the last manual play, and
  // per slide in that order each component's prepared start or end and its video's time code.
  std::vector<SyncMessage> worldSyncTasks(const SyncMessage& status) const;
  // Uploads one document with these tasks (skipped before the set-up or while one is in flight).
  void uploadSync(const std::vector<SyncMessage>& tasks);
  const std::optional<SyncMessage>& lastStatus() const { return lastStatus_; }
  const WorldSyncUploader* worldSyncUploader() const { return uploader_.get(); }

 private:
  void setup();
  void startStatusTimer();
  void statusTick();
  void scheduleInRun(std::chrono::milliseconds delay, void (MasterSyncController::*step)());
  void cancelRunTimers();
  void requestRestart();
  // The socket reported an error outside the controller's own set-up and sending.
  void socketFailed(QAbstractSocket::SocketError error);
  void setupWorldSync();
  void startWorldTimer();
  void startUploadTimeout();
  void stopWorldSync();
  double nowSeconds() const;

  MainPlayControl& control_;
  PlaybackTimers& timers_;
  std::unique_ptr<QUdpSocket> socket_;
  bool ready_ = false;  // bound and set up: sending goes to the group
  bool stopped_ = false;
  std::uint64_t run_ = 0;  // advanced by stop(): what an older run scheduled does nothing
  std::optional<PlaybackTimers::Id> statusTimer_;
  std::vector<PlaybackTimers::Id> runTimers_;
  std::optional<SyncMessage> latestManuelAction_;
  ConfiguredGroupKey key_;
  WorldSyncStoreMaker makeWorldSyncStore_;
  std::function<bool()> hasNetworkInterface_;
  // The set-up or a send is under way: what the socket reports then is theirs to handle.
  bool inOwnCall_ = false;
  std::unique_ptr<WorldSyncUploader> uploader_;
  std::optional<SyncMessage> lastStatus_;
  std::optional<PlaybackTimers::Id> worldTimer_;
  std::optional<PlaybackTimers::Id> uploadTimeOut_;
};

}  // namespace oblanto
