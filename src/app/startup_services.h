#pragma once

#include <functional>
#include <vector>

#include <QVariantMap>
#include <nlohmann/json.hpp>

class QObject;
class QWindow;

namespace oblanto {

class PlaybackControl;

// The services of the other subsystems that the start-up creates and the lifecycle reaches:
// the heartbeat thread, the local HTTP API, Bonjour, the serial and RFID inputs, the display
// arrangement and the hand-over. They live until the process ends.
class StartupServices {
 public:
  virtual ~StartupServices() = default;
  // Creates the heartbeat thread, wired to the playback controller the start-up made, and starts
  // it; returns at once.
  virtual void startHeartbeatThread() = 0;
  // Hands the tasks of a remote notification to the heartbeat's task handler, off the main
  // thread, as tasks that did not come with a heartbeat; returns at once. False, and the tasks
  // dropped, while there is no heartbeat yet.
  virtual bool handleNotifiedTasks(std::vector<nlohmann::json> tasks) = 0;
  virtual void createWebService(int port, PlaybackControl& control) = 0;
  // Starts the server when the settings allow it.
  virtual void startWebServer() = 0;
  virtual void createBonjourService(PlaybackControl& control) = 0;
  virtual bool hasBonjourService() const = 0;
  virtual void stopBonjourServer() = 0;
  virtual void configureAndStartBonjourServer() = 0;
  // No serial input when no port is configured.
  virtual void createSerialInput(PlaybackControl& control) = 0;
  virtual void createRFIDReader(PlaybackControl& control) = 0;
  // The model of the root view's touch overlay, whose touch frames reach `window`; none when
  // the player has no touch input.
  virtual QObject* createTouchOverlay(QWindow* /*window*/) { return nullptr; }
  // The root view's objects of a controller's hand-over (its hub, the remote's drawing and
  // actions, the screen list, the alert) by the root view's property names; none without a hub.
  virtual QVariantMap handOverViews() { return {}; }
  // Applies the saved display arrangement; its errors are its own to report.
  virtual void loadDisplayArrangement() = 0;
  // Tells the peer screens to drop what this player handed to them (no address, forced).
  virtual void clearFlingoOnPeers() = 0;
  // What looks at the receiver setting again when the server changes it (main thread; empty
  // when the watch is gone).
  virtual void setReceiverCheck(std::function<void()> /*recheck*/) {}
};

}  // namespace oblanto
