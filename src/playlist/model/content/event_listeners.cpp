/*
 * Reads the tree of listeners, their sources and their timed actions from XML, writes it back, and
 * sorts the listeners into one slot per event kind. Decoding runs from the outer list inwards,
 * each level asking the node for its children, and a required value that is missing inside fails
 * the levels above it too. Once the list is complete, makeEventListenerItems builds the slots from
 * it. The slots are derived data: encoding uses the plain list alone.
 */
#include "playlist/model/content/event_listeners.h"

#include "base/logging/log.h"
#include "playlist/model/reading/event_listeners_reading.h"
#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {

EventAction::Param EventAction::Param::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  // Filled by position, and both members are strings: swapping their order in the struct would
  // exchange name and value without a compile error.
  return {node.require<std::string>("name"), node.require<std::string>("value")};
}
void EventAction::Param::encode(KeyedWriter& writer) const {
  writer.write("name", name);
  writer.write("value", value);
}

EventAction::Params EventAction::Params::decode(const XmlValue& value) {
  Params params;
  if (!value.isKeyed()) return params;  // an empty "params" block: no parameters
  const KeyedNode node = value.keyed();
  auto entries = node.repeated<Param>("param");
  // Set only when something was found, so encode can tell a block without parameters from one that
  // has them and writes no "param" for the former.
  if (!entries.empty()) params.param = std::move(entries);
  return params;
}
void EventAction::Params::encode(KeyedWriter& writer) const {
  if (param) writer.writeRepeated("param", *param);
}

EventAction::Target EventAction::Target::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  Target t;
  t.type = node.require<std::string>("type");
  // The id is the one plain value a target may lack; a missing type or name fails the target, and
  // with it the action.
  t.id = node.optional<std::string>("id");
  t.name = node.require<std::string>("name");
  t.params = node.optional<Params>("params");
  return t;
}
void EventAction::Target::encode(KeyedWriter& writer) const {
  writer.write("type", type);
  writer.write("id", id);
  writer.write("name", name);
  writer.write("params", params);
}

EventAction::Method EventAction::Method::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  Method m;
  m.type = node.require<std::string>("type");
  m.params = node.optional<Params>("params");
  return m;
}
void EventAction::Method::encode(KeyedWriter& writer) const {
  writer.write("type", type);
  writer.write("params", params);
}

EventAction EventAction::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  EventAction a;
  // A missing delay is a failure, not zero. The default of 0 in the struct serves only actions
  // built in code.
  a.delay = node.require<double>("delay");
  a.target = node.require<Target>("target");
  a.method = node.require<Method>("method");
  return a;
}
void EventAction::encode(KeyedWriter& writer) const {
  writer.write("delay", delay);
  writer.write("target", target);
  writer.write("method", method);
}

// An absent block and a block without parameters both give an empty map. Document order is lost,
// as the map sorts by name: b=1, a=2, b=3 becomes a=2, b=3.
std::map<std::string, std::string> paramsDictionary(const std::optional<EventAction::Params>& params) {
  std::map<std::string, std::string> result;
  if (!params || !params->param) return result;
  for (const auto& p : *params->param) result[p.name] = p.value;
  return result;
}

EventActions EventActions::decode(const XmlValue& value) {
  EventActions actions;
  // Checked before keyed() is called, since an element without children is not a keyed record and
  // would otherwise fail the listener.
  if (!value.isKeyed()) return actions;  // an empty "actions" element holds no action
  actions.action = value.keyed().repeated<EventAction>("action");
  return actions;
}
void EventActions::encode(KeyedWriter& writer) const { writer.writeRepeated("action", action); }

EventListener::Source EventListener::Source::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  Source s;
  s.id = node.require<std::string>("id");
  s.type = node.require<std::string>("type");
  s.name = node.require<std::string>("name");
  return s;
}
void EventListener::Source::encode(KeyedWriter& writer) const {
  writer.write("id", id);
  writer.write("type", type);
  writer.write("name", name);
}

EventListener EventListener::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  EventListener l;
  // The event is attempted while the rest is required: a listener with a new or misspelt event
  // word stays in the list as unknown, instead of failing all listeners of the element.
  l.event = node.attempt<EventType>("event").value_or(EventType::unknown);
  l.dispatch = node.require<std::string>("dispatch");
  l.source = node.require<Source>("source");
  l.actions = node.require<EventActions>("actions");
  return l;
}
void EventListener::encode(KeyedWriter& writer) const {
  writer.write("event", event);
  writer.write("dispatch", dispatch);
  writer.write("source", source);
  writer.write("actions", actions);
}

// Each item holds its own copy of the listener and of its actions, so changing an item leaves the
// list untouched. With two touch listeners the list keeps both, while the touch slot points to the
// second and the first item is freed.
EventListeners makeEventListenerItems(std::vector<EventListener> listeners) {
  EventListeners result;
  for (const auto& l : listeners) {
    auto item = std::make_shared<EventListenerItem>(l);
    // Creates the swipe group on first use, so it stays absent unless at least one swipe direction
    // has a listener. Later directions join the same group.
    auto swipe = [&]() -> SwipeListenerItem& {
      if (!result.swipe) result.swipe.emplace();
      return *result.swipe;
    };
    using E = EventListener::EventType;
    switch (l.event) {
      case E::start: result.start = item; break;
      case E::stop: result.stop = item; break;
      case E::touch: result.touch = item; break;
      case E::scancode: result.scancode = item; break;
      case E::takepicture: result.takePicture = item; break;
      case E::scancolor: result.scancolor = item; break;
      case E::doubletouch: result.doubleTouch = item; break;
      case E::longpress: result.longPress = item; break;
      case E::swipeUp: swipe().up = item; break;
      case E::swipeDown: swipe().down = item; break;
      case E::swipeLeft: swipe().left = item; break;
      case E::swipeRight: swipe().right = item; break;
      // Gets no slot, so its item ends with this iteration; the listener itself remains in the
      // list and is encoded again.
      case E::unknown: break;
    }
  }
  // Has to come after the loop, which still reads from the vector that is moved away here.
  result.listener = std::move(listeners);
  return result;
}

EventListeners EventListeners::decode(const XmlValue& value) {
  if (!value.isKeyed()) return makeEventListenerItems({});  // an empty element: no listeners
  return makeEventListenerItems(value.keyed().repeated<EventListener>("listener"));
}

// Actions added to an item's own list are not part of the listener and so never reach the output.
void EventListeners::encode(KeyedWriter& writer) const { writer.writeRepeated("listener", listener); }

// Only logs. The caller has to leave the owner without listeners itself, as the message says.
void reportUnreadableListeners(const std::string& owner, const PlaylistException& error) {
  LOG_ERROR("the event listeners of {} cannot be read, it has none: {}", owner, error.what());
}

}  // namespace oblanto
