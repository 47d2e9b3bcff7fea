/*
 * Renders an event action and the reason it was refused as one line of log text. Each constructor
 * builds a payload, and withPayload puts it in brackets behind the case name. The text is made
 * once, at construction, so what() and text() read the same.
 */
#include "input/model/event_handling_error.h"

#include "base/number_text.h"

namespace oblanto {
namespace {

const char* caseName(EventHandlingError::Kind kind) {
  using K = EventHandlingError::Kind;
  // With no default branch, a compiler can warn when a new Kind lacks its name here; the return
  // after the switch covers values outside the enumerators.
  switch (kind) {
    case K::noTargetId: return "noTargetId";
    case K::noRequestUrl: return "noRequestUrl";
    case K::missingParams: return "missingParams";
    case K::wrongParam: return "wrongParam";
    case K::serialPortError: return "serialPortError";
    case K::encodingError: return "encodingError";
    case K::invalidRequestUrl: return "invalidRequestUrl";
    case K::notImplemented: return "notImplemented";
  }
  return "unknown";
}

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// Starts with its own comma so it can follow another field directly. Missing parameters add
// nothing, while a present but empty list still shows as ", params: []".
std::string describeParams(const std::optional<EventAction::Params>& params) {
  if (!params || !params->param) return "";
  std::string text = ", params: [";
  for (std::size_t i = 0; i < params->param->size(); ++i) {
    if (i > 0) text += ", ";
    text += inQuotes((*params->param)[i].name) + ": " + inQuotes((*params->param)[i].value);
  }
  return text + "]";
}

std::string withPayload(EventHandlingError::Kind kind, const std::string& payload) {
  return std::string(caseName(kind)) + "(" + payload + ")";
}

}  // namespace

std::string describeAction(const EventAction& a) {
  std::string text = "EventAction(delay: " + formatFixed(a.delay, 6) + ", target: {type: " + inQuotes(a.target.type);
  if (a.target.id) text += ", id: " + inQuotes(*a.target.id);
  text += ", name: " + inQuotes(a.target.name) + describeParams(a.target.params) + "}";
  text += ", method: {type: " + inQuotes(a.method.type) + describeParams(a.method.params) + "})";
  return text;
}

// The base class is initialised before the members, so what() already holds the finished text when
// text_ copies it.
EventHandlingError::EventHandlingError(Kind kind, const EventAction& action)
    : std::runtime_error(withPayload(kind, describeAction(action))), kind_(kind), text_(what()) {}

EventHandlingError::EventHandlingError(Kind kind, std::string text)
    : std::runtime_error(withPayload(kind, inQuotes(text))), kind_(kind), text_(what()) {}

EventHandlingError::EventHandlingError(const EventAction::Param& param)
    : std::runtime_error(withPayload(Kind::wrongParam, "name: " + inQuotes(param.name) + ", value: " + inQuotes(param.value))),
      kind_(Kind::wrongParam),
      text_(what()) {}

}  // namespace oblanto
