/*
 * Decodes, encodes and builds content elements. Decoding reads the id, then parameters and data,
 * then the optional parts; it also turns a button into a touch listener and registers a stream's
 * programme guide, each step relying on members set before it. Button, transitions and RFID list
 * are kept in sparse storage and read through accessors that fall back to a shared default. The
 * factory functions skip XML and assemble elements for derived and handed-over content.
 */
#include "playlist/model/content/content_type.h"
#include "playlist/model/reading/event_listeners_reading.h"

#include <cmath>

#include "base/logging/log.h"
#include "playlist/model/epg_data.h"
#include "playlist/model/reading/built_by.h"
#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/record_fields.h"
#include "playlist/model/reading/record_pool.h"

namespace oblanto {
namespace {

constexpr auto kContentKeys =
    recordKeys("id", "params", "data", "button", "eventlisteners", "effects", "metadata", "transition", "datasources");
constexpr auto kContentIndexed =
    kContentKeys.set("params", "data", "button", "eventlisteners", "effects", "metadata", "transition", "datasources");
constexpr auto kContentRequired = kContentKeys.set("id", "params", "data");
using ContentFields = RecordWalk<kContentKeys, kContentIndexed, kContentRequired>;

// A decoded element's parameters and data, made and freed together: one record and one control
// block for both, each shared through its own pointer as before.
struct ContentRecords {
  ContentParamsType params;
  DataType data;
};

// Reads the element's data and parameters without a check, so both must be set before a button is
// turned into a listener.
EventListener buttonListener(const ContentType& content, EventAction action) {
  EventListener listener;
  listener.event = EventListener::EventType::touch;
  listener.dispatch = "parallel";
  listener.source = {content.id, std::string(keywordOf(content.data->type)), content.params->name};
  listener.actions.action.push_back(std::move(action));
  return listener;
}

// A touch on an element with a button runs the button's event through the event machinery.
void applyButtonRule(ContentType& content) {
  const ButtonType& button = content.button();
  // Nothing to do without a variable to set, or when the touch would set the value the button
  // already stands for: state "on" with ontouch "on" adds no action.
  if (button.linktag.empty() || button.state == button.ontouch) return;
  EventAction action;
  action.delay = 0;
  action.target = {"player", std::nullopt, "self", std::nullopt};
  action.method = {"button", EventAction::Params{std::vector<EventAction::Param>{{button.linktag, button.ontouch}}}};
  // Three cases: no listeners at all, listeners without a touch, and an existing touch. In the
  // last the action is appended, so the configured touch actions are kept.
  if (!content.eventlisteners()) {
    content.setEventListeners(makeEventListenerItems({buttonListener(content, action)}));
  } else if (!content.eventlisteners()->touch) {
    content.editEventListeners().edit().touch = std::make_shared<EventListenerItem>(buttonListener(content, action));
  } else {
    content.editEventListeners()->touch->actions.push_back(std::move(action));
  }
}

void registerProgrammeGuide(const ContentType& content) {
  if (content.data->type != ComponentType::stream) return;
  const MetaType* url = MetaType::first("epgurl", content.metadata());
  const MetaType* id = MetaType::first("epgid", content.metadata());
  const std::string urlText = url && url->value ? *url->value : "";
  const std::string idText = id && id->value ? *id->value : "";
  // A guide can only be fetched by address and picked out by channel id, so one without the other
  // is not registered.
  if (urlText.empty() || idText.empty()) return;
  EPGData::shared().registerGuide(urlText, idText);
}

PositionType handOverPosition(float x, float y, float width, float height) {
  // NaN stands for a size that was not given and becomes the full 1.0: a NaN width with height 0.4
  // gives 1.0 by 0.4. The coordinates pass through unchanged.
  return {"relative", x, y, 0, std::isnan(width) ? 1.0f : width, std::isnan(height) ? 1.0f : height};
}

TimeType endlessTiming(ComponentType kind) {
  return TimeType::make("infinite", "", 20, true, 0,
                        kind == ComponentType::video ? PlaybackType::next : PlaybackType::loop, false);
}

TransitionType makeTransition(TimingType easing, float duration, animationType type) {
  TransitionType t;
  t.easing = easing;
  t.duration = duration;
  t.type = type;
  return t;
}

}  // namespace

ButtonType ButtonType::decode(const XmlValue& value) {
  ButtonType b;
  // An element that is not a keyed record is a button with default members, not a failure;
  // applyButtonRule then adds no listener for it.
  if (!value.isKeyed()) return b;
  const KeyedNode node = value.keyed();
  b.linktag = node.attempt<std::string>("linktag").value_or("");
  b.state = node.attempt<std::string>("state").value_or("");
  b.ontouch = node.attempt<std::string>("ontouch").value_or("");
  return b;
}

void ButtonType::encode(KeyedWriter& writer) const {
  writer.write("linktag", linktag);
  writer.write("state", state);
  writer.write("ontouch", ontouch);
}

ContentType::ContentType(std::string id_, std::shared_ptr<ContentParamsType> params_, std::shared_ptr<DataType> data_,
                         std::vector<MetaType> metadata_, std::vector<EffectType> effects_, TransitionsType transition_,
                         ButtonType button_)
    : id(std::move(id_)), params(std::move(params_)), data(std::move(data_)) {
  // The setters are used rather than direct storage because they leave out members equal to their
  // default.
  setMetadata(std::move(metadata_));
  setEffects(std::move(effects_));
  setTransition(std::move(transition_));
  setButton(std::move(button_));
}

namespace {

// The members most elements leave at their default are not held while they hold it.
template <typename T>
const T& heldOrDefault(const Sparse<T>* held) {
  // One immutable default per type, shared by all elements. Being static, it can be returned by
  // reference when nothing is held.
  static const T none;
  return held && *held ? **held : none;
}

template <typename T>
T& heldForEditing(Sparse<T>& held) {
  // Editing needs a real object to write to, so a default one is created first. It stays held even
  // if the caller changes nothing, so use the const accessor for mere reading.
  if (!held) held = T{};
  return *held;
}

template <typename T>
Sparse<T> unlessDefault(T value) {
  // Needs T to be default-constructible and comparable. A value equal to the default becomes
  // nullopt, which heldOrDefault later reads back as that same default.
  if (value == T{}) return std::nullopt;
  return value;
}

}  // namespace

const ButtonType& ContentType::button() const { return heldOrDefault(rare_.find<kButton>()); }
void ContentType::setButton(ButtonType button) { hold<kButton>(unlessDefault(std::move(button))); }

const RFIDList& ContentType::rfidList() const { return heldOrDefault(rare_.find<kRFIDList>()); }
RFIDList& ContentType::editRFIDList() { return heldForEditing(rare_.edit<kRFIDList>()); }

const TransitionsType& ContentType::transition() const { return heldOrDefault(rare_.find<kTransition>()); }
void ContentType::setTransition(TransitionsType transition) { hold<kTransition>(unlessDefault(std::move(transition))); }
TransitionsType& ContentType::editTransition() { return heldForEditing(rare_.edit<kTransition>()); }

ContentType ContentType::decode(const XmlValue& value) {
  if (!value.isKeyed()) {
    LOG_VERBOSE("unable to get container, probably empty content Tag");
    fail(ParserError::emptyContentTag());
  }
  ContentType c;
  // Called during the walk over the element, so it writes straight into `c`, which must therefore
  // be declared before the walk.
  const auto readId = [&](std::size_t key, const XmlValue& v) {
    if (key == kContentKeys.at("id")) c.id = readAs<std::string>(v);
  };
  const ContentFields node(value, readId);
  node.settle();  // the id, the one key read as it is met, comes first
  // The parameters first: of two failures, theirs is the one reported.
  auto records = makeRecord<ContentRecords>(BuiltBy{[&] {
    return ContentRecords{node.require<ContentParamsType>("params"), node.require<DataType>("data")};
  }});
  DataType* data = &records->data;
  // Both pointers share ownership of the whole record: holding either one keeps parameters and
  // data allocated together.
  c.params = std::shared_ptr<ContentParamsType>(records, &records->params);
  c.data = std::shared_ptr<DataType>(std::move(records), data);
  // Absent or unreadable, the button and the transitions keep the defaults they were made with.
  if (auto button = node.attempt<ButtonType>("button")) c.setButton(std::move(*button));
  // Needs c.id, which settle() has made sure is read by now.
  c.setEventListeners(readEventListeners(node, c.id));
  // Has to follow the listeners, since setting them afterwards would replace the button's action.
  // It also needs the parameters and data for the listener's source.
  applyButtonRule(c);
  c.setEffects(node.listOrEmpty<EffectType>("effects"));
  c.setMetadata(node.listOrEmpty<MetaType>("metadata"));
  if (auto transition = node.attempt<TransitionsType>("transition")) c.setTransition(std::move(*transition));
  c.setDataSources(node.listOrEmpty<ContentDataSourceType>("datasources"));
  // Comes after setMetadata because the guide's address and channel id are looked up there.
  registerProgrammeGuide(c);
  return c;
}

// The sparse members are written through their accessors, so one that is not held is written as
// its default. The loaded RFID rows and the parent are not written.
void ContentType::encode(KeyedWriter& writer) const {
  writer.write("id", id);
  writer.write("params", params);
  writer.write("data", data);
  writer.write("eventlisteners", eventlisteners());
  writer.writeList("metadata", metadata().vector(), "meta");
  writer.writeList("effects", effects().vector(), "effect");
  writer.write("transition", transition());
  writer.writeList("datasources", datasources().vector(), "datasource");
  writer.write("button", button());
}

// Makes an element of another kind that keeps the source's id, parameters, effects and parent. The
// parameters are handed on by pointer, not copied. Metadata, transitions and button start at their
// defaults, and listeners and data sources are not carried over. A given volume wins, even 0;
// otherwise the source's volume is used, or none if the source has no data.
std::shared_ptr<ContentType> ContentType::derived(const ContentType& source, ComponentType kind,
                                                  std::optional<float> volume) {
  auto data =
      std::make_shared<DataType>(kind, false, volume ? volume : (source.data ? source.data->volume() : std::nullopt));
  auto content = std::make_shared<ContentType>(source.id, source.params, std::move(data), std::vector<MetaType>{},
                                               source.effects(), TransitionsType{}, ButtonType{});
  // Set by hand, as the constructor does not take a parent.
  content->parent = source.parent;
  return content;
}

std::shared_ptr<ContentType> ContentType::makeFlingoPlayContent(const std::string& id, ComponentType kind,
                                                                std::optional<float> duration,
                                                                std::optional<std::string> url, float x, float y,
                                                                float width, float height) {
  TimeType time;
  // Tests whether a duration was given, not its size: 0 still makes an absolute time, and only a
  // missing one makes the element endless.
  if (duration) {
    time = TimeType::make("absolute", "", *duration, true, kind == ComponentType::website ? 0.25f : 0.0f,
                          PlaybackType::loop, false);
  } else {
    time = endlessTiming(kind);
  }
  auto params = std::make_shared<ContentParamsType>(id, time, handOverPosition(x, y, width, height), false, true);
  auto data = std::make_shared<DataType>(kind, true, std::nullopt);
  data->setUrl(std::move(url));
  TransitionsType transitions;
  // A line appears without an animation; the other kinds come in with the flingo one. All of them
  // fade out.
  transitions.in = kind == ComponentType::line ? makeTransition(TimingType::linear, 0.5f, animationType::noAnimation)
                                               : makeTransition(TimingType::flingoElasticOut, 1, animationType::flingo);
  transitions.out = makeTransition(TimingType::easeOut, 1, animationType::fade);
  EffectType background("color");
  background.color = "000000";
  // The colour effect is present but fully transparent.
  background.opacity = 0.0f;
  return std::make_shared<ContentType>(id, std::move(params), std::move(data), std::vector<MetaType>{},
                                       std::vector<EffectType>{background}, transitions, ButtonType{});
}

// Unlike makeFlingoPlayContent, the element always has endless timing, gets no url or background
// effect, and lets the caller choose whether it can be dragged and reappears. The name serves both
// as id and as parameter name.
std::shared_ptr<ContentType> ContentType::makeFlingoContent(const std::string& name, ComponentType kind,
                                                            bool draggable, bool reappear, float x, float y,
                                                            float width, float height) {
  auto params = std::make_shared<ContentParamsType>(name, endlessTiming(kind), handOverPosition(x, y, width, height),
                                                    draggable, reappear);
  auto data = std::make_shared<DataType>(kind, true, std::nullopt);
  TransitionsType transitions;
  transitions.in = makeTransition(TimingType::flingoElasticOut, 1, animationType::flingo);
  transitions.out = makeTransition(TimingType::easeOut, 1, animationType::fade);
  return std::make_shared<ContentType>(name, std::move(params), std::move(data), std::vector<MetaType>{},
                                       std::vector<EffectType>{}, transitions, ButtonType{});
}

// Gathers the rows of all data sources into one list, in source order. Rows are appended to what
// is there, so a second call adds them again.
void ContentType::loadRFIDRows(const std::string& rootId, const std::optional<std::filesystem::path>& contentRoot) {
  for (const auto& source : datasources()) {
    auto rows = source.loadRFIDEntries(rootId, contentRoot);
    // Skipping here keeps front() below valid and avoids creating a held list for an element
    // without rows.
    if (rows.empty()) continue;
    RFIDList& list = editRFIDList();
    // All rows of one source carry the same variable name, so the first one is enough. The
    // assignment replaces a value already stored under that name, and it must come before the rows
    // are moved away.
    list.mustacheData[rows.front().variableName()] = "";
    for (auto& row : rows) list.rfids.push_back(std::move(row));
  }
}

}  // namespace oblanto
