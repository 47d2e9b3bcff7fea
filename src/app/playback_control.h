#pragma once

#include "playback/model/trigger.h"

class QObject;

namespace oblanto {

class WindowKeeper;

// What the application asks of the one playback controller (the main controller and, where one
// exists, its background controller). All calls on the main thread.
class PlaybackControl {
 public:
  virtual ~PlaybackControl() = default;

  // Why the next playback change happens (sleep, wake, the arrow keys).
  virtual void setTrigger(TriggerKind trigger) = 0;
  // Player state NONE, scheduler state ACTIVE, trigger NONE.
  virtual void resetStateForWake() = 0;
  virtual void play() = 0;
  virtual void stop() = 0;
  virtual void retryConnection() = 0;
  virtual bool hasBackgroundControl() const = 0;
  virtual void backgroundPlay() = 0;
  virtual void backgroundStop() = 0;
  virtual void backgroundRetryConnection() = 0;

  virtual void startTouchTimeoutTimer() = 0;
  // Level channel, stopAtEnd and manual true.
  virtual void playPreviousSlide() = 0;
  // From the slide of the main layer, level root, stopAtEnd and manual true; false when the main
  // layer shows no slide.
  virtual bool playNextFromMainSlide() = 0;

  virtual bool advertisingAppsEmpty() const = 0;
  virtual void loadAdvertisingSettings() = 0;
  // Restarts the sync controller's socket when there is one; returns at once.
  virtual void restartSyncSocket() = 0;

  // What the root view shows: the controller's current state with its three layers; none when
  // the controller has no views.
  virtual QObject* viewState() { return nullptr; }
  // The root view's own state (the rotation set through the local API) and the notification it
  // shows; none when the controller has no views.
  virtual QObject* playerState() { return nullptr; }
  virtual QObject* notification() { return nullptr; }
  // The front overlays the root view draws above the content; none without views.
  virtual QObject* frontStates() { return nullptr; }
  // The on-screen menu over the content: the open level's menu and the menu button.
  virtual QObject* menuOverlay() { return nullptr; }
  // The layers other players handed to this screen; none without views.
  virtual QObject* flingoLayers() { return nullptr; }
  // The front view above the menu overlay: the info bar and the hand-over slots.
  virtual QObject* frontView() { return nullptr; }
  // What the components use to let another program in front of the player and bring the player
  // back; it outlives the controller.
  virtual void setWindowKeeper(WindowKeeper& keeper) { (void)keeper; }
};

}  // namespace oblanto
