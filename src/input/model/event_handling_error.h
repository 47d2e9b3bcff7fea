#pragma once

#include <stdexcept>
#include <string>

#include "playlist/model/content/event_listeners.h"

namespace oblanto {

// Why a handler refused an event action before scheduling anything. The runner logs it and goes
// on with the next action.
class EventHandlingError : public std::runtime_error {
 public:
  enum class Kind {
    noTargetId,
    noRequestUrl,
    missingParams,
    wrongParam,
    serialPortError,
    encodingError,
    invalidRequestUrl,
    notImplemented,
  };

  // The cases whose payload is the whole action.
  EventHandlingError(Kind kind, const EventAction& action);
  // The cases whose payload is a text (a port path, a data text, a URL, "type : method").
  EventHandlingError(Kind kind, std::string text);
  // wrongParam: the parameter's name and the refused value.
  EventHandlingError(const EventAction::Param& param);

  Kind kind() const { return kind_; }
  // The case and its payload, as the log line shows them: `noTargetId(...)`.
  const std::string& text() const { return text_; }

 private:
  Kind kind_;
  std::string text_;
};

// An action as a log line shows it: delay, target and method with their parameters.
std::string describeAction(const EventAction& action);

}  // namespace oblanto
