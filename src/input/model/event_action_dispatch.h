#pragma once

#include <optional>

#include "playlist/model/content/event_listeners.h"

namespace oblanto {

// The handler of an event action, chosen by its target type and then its method type.
enum class EventActionHandler {
  sendTCP,
  sendUDP,
  sendRS232,
  startScene,
  deviceAction,
  button,
  play,
  show,
  hide,
  request,
  pause,
  resume,
};

// None when a device or player target has no such method: the action is skipped silently.
// Throws EventHandlingError notImplemented ("type : method") for an element or component target
// whose method has no handler.
std::optional<EventActionHandler> handlerOf(const EventAction& action);

}  // namespace oblanto
