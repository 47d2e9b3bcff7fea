#pragma once

// The decoded event listeners of a node or content element ("eventlisteners"): every listener in
// document order, and one ready item per event kind for the code that detects the event. Lists
// here are repeated child elements ("listener", "action", "param") without wrappers. Running the
// actions belongs to the input subsystem.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playlist/model/reading/keyword.h"

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct EventAction {
  struct Param {
    std::string name;
    std::string value;
    static Param decode(const XmlValue& value);
    void encode(KeyedWriter& writer) const;
    friend bool operator==(const Param&, const Param&) = default;
  };
  struct Params {
    std::optional<std::vector<Param>> param;  // absent when the block has no "param" child
    static Params decode(const XmlValue& value);
    void encode(KeyedWriter& writer) const;
    friend bool operator==(const Params&, const Params&) = default;
  };
  struct Target {
    std::string type;  // "player", "tcp", "udp", "rs232", "homekit", or an element kind
    std::optional<std::string> id;
    std::string name;
    std::optional<Params> params;
    static Target decode(const XmlValue& value);
    void encode(KeyedWriter& writer) const;
    friend bool operator==(const Target&, const Target&) = default;
  };
  struct Method {
    std::string type;
    std::optional<Params> params;
    static Method decode(const XmlValue& value);
    void encode(KeyedWriter& writer) const;
    friend bool operator==(const Method&, const Method&) = default;
  };

  double delay = 0;  // seconds after the event
  Target target;
  Method method;

  static EventAction decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const EventAction&, const EventAction&) = default;
};

// Name to value of a parameter block; a later name overwrites an earlier one.
std::map<std::string, std::string> paramsDictionary(const std::optional<EventAction::Params>& params);

struct EventActions {
  std::vector<EventAction> action;
  static EventActions decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const EventActions&, const EventActions&) = default;
};

struct EventListener {
  enum class EventType {
    start, stop, touch, scancode, takepicture, scancolor, doubletouch, longpress, swipeUp, swipeDown, swipeLeft,
    swipeRight, unknown
  };
  struct Source {
    std::string id;
    std::string type;
    std::string name;
    static Source decode(const XmlValue& value);
    void encode(KeyedWriter& writer) const;
    friend bool operator==(const Source&, const Source&) = default;
  };

  EventType event = EventType::unknown;  // unknown also when the word is missing or not recognised
  std::string dispatch;
  Source source;
  EventActions actions;

  static EventListener decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const EventListener&, const EventListener&) = default;
};

template <>
struct KeywordTable<EventListener::EventType> {
  static constexpr std::array<std::string_view, 13> keywords{
      "start",       "stop",      "touch",   "scancode",  "takepicture", "scancolor", "doubletouch",
      "longpress",   "swipeUp",   "swipeDown", "swipeLeft", "swipeRight", "unknown"};
};

// One listener ready to run; its own action list may grow beyond the listener's.
struct EventListenerItem {
  explicit EventListenerItem(EventListener l) : listener(std::move(l)), actions(listener.actions.action) {}
  EventListener listener;
  std::vector<EventAction> actions;
};

struct SwipeListenerItem {
  std::shared_ptr<EventListenerItem> left, right, up, down;
};

struct EventListeners {
  std::vector<EventListener> listener;
  std::shared_ptr<EventListenerItem> start, stop, touch, doubleTouch, longPress, scancode, scancolor, takePicture;
  std::optional<SwipeListenerItem> swipe;

  // Any failure inside fails the whole record (the node then has no listeners).
  static EventListeners decode(const XmlValue& value);
  // Writes only "listener".
  void encode(KeyedWriter& writer) const;
};

// One item per listener, sorted into the slot of its event; the last listener of an event wins.
EventListeners makeEventListenerItems(std::vector<EventListener> listeners);

}  // namespace oblanto
