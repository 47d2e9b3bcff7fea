#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "playlist/model/content/event_listeners.h"

namespace oblanto {

class EventActionIo;
class PlayControl;
class PlaybackComponent;
class SerialPortCatalog;

// Runs the actions of an event listener: each is checked at once and its work scheduled for the
// event plus its own delay (delays do not add up). Playback work runs on the main thread when it is
// due and looks its target up only then; web requests, TCP, UDP and RS232 go to the action I/O. A
// refused action is logged and the next one still runs. Called on the main thread.
class EventActionRunner {
 public:
  // Sets a web page's address from a scanned code; false when the component is no web page.
  using WebPageCode = std::function<bool(PlaybackComponent& component, const std::string& code,
                                         bool replaceUrlWithCode)>;

  EventActionRunner(EventActionIo& io, const SerialPortCatalog& ports);

  void handleActions(const EventListenerItem& item, PlayControl& control);
  // Throws EventHandlingError.
  void handle(const EventAction& action, EventListener::EventType event, PlayControl& control);

  void setWebPageCode(WebPageCode code) { webPageCode_ = std::move(code); }

 private:
  void handleButtonMethodType(const EventAction& action, PlayControl& control);
  void handlePlayMethodType(const EventAction& action, EventListener::EventType event, PlayControl& control);
  void handleShowMethodType(const EventAction& action, PlayControl& control);
  void handleRequestMethodType(const EventAction& action, PlayControl& control);
  void handlePauseMethodType(const EventAction& action, PlayControl& control);
  void handleResumeMethodType(const EventAction& action, PlayControl& control);
  void handleHideMethodType(const EventAction& action, PlayControl& control);
  void handleSendTCPMethodType(const EventAction& action);
  void handleSendUDPMethodType(const EventAction& action);
  void handleSendRS232MethodType(const EventAction& action);
  void handleStartSceneMethodType(const EventAction& action);
  void handleDeviceActionMethodType(const EventAction& action);

  EventActionIo& io_;
  const SerialPortCatalog& ports_;
  WebPageCode webPageCode_;
};

// An action's delay as a wait; a negative, endless or unreadable delay counts as none.
std::chrono::milliseconds delayOf(const EventAction& action);

}  // namespace oblanto
