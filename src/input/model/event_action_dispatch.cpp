/*
 * Compares the target type first and the method type second, both as exact, case-sensitive text.
 * The branches for "tcp", "udp", "rs232", "homekit" and "player" each return by themselves, with
 * none for a method they don't know. Other target types fall through to the shared method list,
 * whose end throws.
 */
#include "input/model/event_action_dispatch.h"

#include <string_view>

#include "input/model/event_handling_error.h"

namespace oblanto {

std::optional<EventActionHandler> handlerOf(const EventAction& action) {
  using H = EventActionHandler;
  const std::string_view target = action.target.type;
  const std::string_view method = action.method.type;
  if (target == "tcp") return method == "send" ? std::optional(H::sendTCP) : std::nullopt;
  if (target == "udp") return method == "send" ? std::optional(H::sendUDP) : std::nullopt;
  if (target == "rs232") return method == "send" ? std::optional(H::sendRS232) : std::nullopt;
  if (target == "homekit") {
    if (method == "startScene") return H::startScene;
    if (method == "deviceAction") return H::deviceAction;
    return std::nullopt;
  }
  if (target == "player") return method == "button" ? std::optional(H::button) : std::nullopt;
  // The target type no longer matters from here on, but "player" has already returned: "player"
  // with "play" gives none, not H::play.
  if (method == "play") return H::play;
  if (method == "show") return H::show;
  if (method == "hide") return H::hide;
  if (method == "request") return H::request;
  if (method == "pause") return H::pause;
  if (method == "resume") return H::resume;
  throw EventHandlingError(EventHandlingError::Kind::notImplemented,
                           action.target.type + " : " + action.method.type);
}

}  // namespace oblanto
