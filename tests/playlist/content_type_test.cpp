/*
 * Checks the content element as a whole: which parts are required and how a failure is reported,
 * how optional parts fall back to defaults, and what decoding adds by itself, such as touch
 * actions from a button or programme guide entries. It also covers copies, derived elements, the
 * builders for handed-over content, the written form and the loading of RFID rows from files. Most
 * tests wrap their XML with content(), which supplies a valid id, parameters and data, so that
 * only the part under test varies. The rest of the state is local to a test, except the programme
 * guide store, which is shared and cleared around its use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "decode_support.h"
#include "playlist/model/content/content_type.h"
#include "playlist/model/epg_data.h"
#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/record_pool.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::decodeOk;
using testing::outcome;

// A valid parameter block with the time and position records that an element cannot do without.
// The name "Hello" turns up again as the source name of listeners created from a button.
const std::string kParams = R"(<params name="Hello"><time durationtype="absolute" childplayback="" duration="5" start="true" delay="0" loop="false"/><position type="relative" x="0" y="0" z="0" width="1" height="1"/></params>)";

// The extra XML becomes a sibling after the data record, and the kind sets the type attribute of
// that record. The id is always c1.
std::string content(const std::string& extra, const std::string& kind = "video") {
  return R"(<content id="c1">)" + kParams + R"(<data type=")" + kind + R"("/>)" + extra + "</content>";
}

TEST(ContentType, MinimalElementDefaults) {
  const auto c = decodeOk<ContentType>(content(""));
  EXPECT_EQ(c.id, "c1");
  EXPECT_EQ(c.button(), ButtonType{});
  EXPECT_FALSE(c.eventlisteners());
  EXPECT_TRUE(c.effects().empty());
  EXPECT_TRUE(c.metadata().empty());
  EXPECT_TRUE(c.datasources().empty());
  EXPECT_EQ(c.transition().in, TransitionType::defaultTransition());
  // The two halves have different defaults: an element without a transition comes in with the
  // default transition but goes out at once, with no type and no duration.
  EXPECT_EQ(c.transition().out.duration, 0.0f);
  EXPECT_EQ(c.transition().out.type, animationType::noAnimation);
  // Decoding alone puts the element into no group, so its link to a parent is empty.
  EXPECT_TRUE(c.parent.expired());
  EXPECT_TRUE(c.rfidList().rfids.empty());
  EXPECT_FALSE(c.flingoData());
}

TEST(ContentType, FailuresOfTheElement) {
  struct Row {
    std::string xml;
    std::string outcome;
  };
  // The id, the parameters and the data are required, and an element holding only white space
  // counts as empty. A bad value inside the data fails the whole element, in contrast to the
  // optional parts tested further down.
  const Row rows[] = {
      {"<content/>", "emptyContentTag"},
      {"<content>  </content>", "emptyContentTag"},
      {R"(<content>)" + kParams + R"(<data type="video"/></content>)", "keyNotFound"},
      {R"(<content id="c1"><data type="video"/></content>)", "keyNotFound"},
      {R"(<content id="c1">)" + kParams + "</content>", "keyNotFound"},
      {R"(<content id="c1">)" + kParams + R"(<data type="video" volume="loud"/></content>)", "typeMismatch"},
      {R"(<content id="c1"><params name="p"><time durationtype="a" childplayback="" duration="1" start="1" delay="0" loop="0"/></params><data type="video"/></content>)",
       "invalidPosition"},
      // Both records bad: the parameters' failure is the one reported.
      {R"(<content id="c1"><params name="p"><time durationtype="a" childplayback="" duration="1" start="1" delay="0" loop="0"/></params><data type="video" volume="loud"/></content>)",
       "invalidPosition"},
  };
  for (const auto& row : rows) EXPECT_EQ(outcome(decodeXml<ContentType>(row.xml)), row.outcome) << row.xml;
}

TEST(ContentType, ParametersAndDataOutliveTheElementEachOnItsOwn) {
  // Four passes: with and without a pool, each keeping either the parameters or the data.
  for (const bool pooled : {false, true})
    for (const bool keepParams : {true, false}) {
      SCOPED_TRACE(std::string(keepParams ? "the parameters kept" : "the data kept") + (pooled ? ", in a pool" : ""));
      // The pool is not handed to the decoder; the pooled pass differs only in that one exists
      // while the records are made and freed. It is declared before the element and the kept
      // records, so it is destroyed after them.
      std::optional<RecordPool> pool;
      if (pooled) pool.emplace();
      auto element = decodeXml<std::shared_ptr<ContentType>>(content("", "image"));
      ASSERT_TRUE(element.ok());
      // Only one of the two records is held on to, so the other must be free to go with its
      // element.
      std::shared_ptr<ContentParamsType> params = keepParams ? element.value()->params : nullptr;
      std::shared_ptr<DataType> data = keepParams ? nullptr : element.value()->data;
      // Assigning the second element releases the first. Decoding another one of the same shape
      // gives the freed memory a chance to be reused, which would show as a changed value in the
      // record kept.
      element = decodeXml<std::shared_ptr<ContentType>>(content("", "video"));  // the first one freed
      if (keepParams) EXPECT_EQ(params->name, "Hello");
      else EXPECT_EQ(data->type, ComponentType::image);
      // Replaced on a live element, either one reads its new value and leaves the other alone.
      auto& live = *element.value();
      if (keepParams) live.params = std::make_shared<ContentParamsType>(*params);
      else live.data = std::make_shared<DataType>(*data);
      EXPECT_EQ(live.params->name, "Hello");
      // The second element was read as video. Putting in the kept image data turns it into image,
      // while replacing only the parameters leaves video in place.
      EXPECT_EQ(live.data->type, keepParams ? ComponentType::video : ComponentType::image);
    }
}

TEST(ContentType, OptionalPartsFallBackSilently) {
  // Each part here is damaged in its own way, yet the element decodes: a bad optional part gives
  // its default and does not touch its neighbours.
  const auto c = decodeOk<ContentType>(content(
      R"(<button linktag="L"><state><x/></state></button>
         <eventlisteners><listener event="touch"/></eventlisteners>
         <effects><effect type="color" color="fff"/><effect/></effects>
         <metadata><meta name="a">1</meta></metadata><metadata><meta name="b">2</meta></metadata>
         <transition><in type="fade" duration="x"/><out type="fade"/></transition>
         <datasources><datasource origin="o" source="s"/></datasources>)"));
  // The state is an element with a child instead of text, so it reads as empty while the link tag
  // beside it is kept.
  EXPECT_EQ(c.button(), (ButtonType{"L", "", ""}));
  EXPECT_FALSE(c.eventlisteners());  // a listener without dispatch fails the whole record
  EXPECT_TRUE(c.effects().empty());  // one bad entry empties the list
  // Only the first metadata element is read; entries of a second one are not merged into the list.
  ASSERT_EQ(c.metadata().size(), 1u);
  EXPECT_EQ(c.metadata()[0].name, "a");
  // The unreadable duration drops the whole in-transition back to the default, fade type included,
  // but the out-transition is read on its own and keeps its fade.
  EXPECT_EQ(c.transition().in, TransitionType::defaultTransition());
  EXPECT_EQ(c.transition().out.type, animationType::fade);
  EXPECT_TRUE(c.datasources().empty());
}

// Its dispatch is "sequential" and its method "play", both unlike what the button rule creates
// ("parallel" and "button"), so the tests can tell the element's own listener from an added one.
const std::string kTouchListener =
    R"(<eventlisteners><listener event="touch" dispatch="sequential"><source id="s" type="video" name="n"/>
       <actions><action delay="1"><target type="player" name="self"/><method type="play"/></action></actions>
       </listener></eventlisteners>)";

TEST(ContentType, UnreadableListenersAreLoggedWithTheElement) {
  // The log has to be captured before the element is decoded, since the line is written during
  // decoding. The cause is the delay "soon", which is no number.
  oblanto::testing::LogLines log;
  const auto c = decodeOk<ContentType>(content(
      R"(<eventlisteners><listener event="touch" dispatch="p"><source id="i" type="t" name="n"/>)"
      R"(<actions><action delay="soon"><target type="t" name="n"/><method type="play"/></action></actions>)"
      R"(</listener></eventlisteners>)"));
  EXPECT_FALSE(c.eventlisteners());
  EXPECT_EQ(log.count("error the event listeners of c1 cannot be read, it has none"), 1);
}

TEST(ContentType, ButtonRule) {
  // A button with a link tag and an ontouch value that differs from its state is turned into a
  // touch action while the element is decoded.
  const auto created = decodeOk<ContentType>(content(R"(<button linktag="L" state="S" ontouch="T"/>)"));
  ASSERT_TRUE(created.eventlisteners() && created.eventlisteners()->touch);
  ASSERT_EQ(created.eventlisteners()->listener.size(), 1u);
  const auto& listener = created.eventlisteners()->touch->listener;
  EXPECT_EQ(listener.event, EventListener::EventType::touch);
  EXPECT_EQ(listener.dispatch, "parallel");
  // The created listener names the element itself as its source: its id, its kind and the name
  // from its parameters.
  EXPECT_EQ(listener.source, (EventListener::Source{"c1", "video", "Hello"}));
  ASSERT_EQ(created.eventlisteners()->touch->actions.size(), 1u);
  const auto& action = created.eventlisteners()->touch->actions[0];
  EXPECT_EQ(action.delay, 0.0);
  EXPECT_EQ(action.target, (EventAction::Target{"player", std::nullopt, "self", std::nullopt}));
  EXPECT_EQ(action.method.type, "button");
  // The link tag becomes the parameter's name and the ontouch value its value, so the touch sets L
  // to T.
  EXPECT_EQ(paramsDictionary(action.method.params), (std::map<std::string, std::string>{{"L", "T"}}));

  // With a touch listener already present the button's action is added behind the existing one,
  // and the listener keeps its own dispatch.
  const auto appended = decodeOk<ContentType>(content(R"(<button linktag="L" state="S" ontouch="T"/>)" + kTouchListener));
  ASSERT_TRUE(appended.eventlisteners() && appended.eventlisteners()->touch);
  EXPECT_EQ(appended.eventlisteners()->listener.size(), 1u);
  EXPECT_EQ(appended.eventlisteners()->touch->listener.dispatch, "sequential");
  ASSERT_EQ(appended.eventlisteners()->touch->actions.size(), 2u);
  EXPECT_EQ(appended.eventlisteners()->touch->actions[0].method.type, "play");
  EXPECT_EQ(appended.eventlisteners()->touch->actions[1].method.type, "button");
  // Only the touch item's list of actions grows to two; the listener record inside it still holds
  // the one action it was read with.
  EXPECT_EQ(appended.eventlisteners()->touch->listener.actions.action.size(), 1u);

  // Listeners without a touch item get a new touch item; their list stays as it was.
  const auto startOnly = decodeOk<ContentType>(content(
      R"(<button linktag="L" state="S" ontouch="T"/><eventlisteners><listener event="start" dispatch="p"><source id="s" type="t" name="n"/><actions/></listener></eventlisteners>)"));
  ASSERT_TRUE(startOnly.eventlisteners());
  EXPECT_EQ(startOnly.eventlisteners()->listener.size(), 1u);
  ASSERT_TRUE(startOnly.eventlisteners()->touch);
  // The new touch item has the element c1 as its source, not the source s of the start listener
  // beside it.
  EXPECT_EQ(startOnly.eventlisteners()->touch->listener.source.id, "c1");

  // The rule needs a link tag and a real change of state: an empty tag, or an ontouch value equal
  // to the state, adds nothing, whether or not the element has listeners of its own.
  for (const char* button : {R"(<button linktag="" state="S" ontouch="T"/>)", R"(<button linktag="L" state="T" ontouch="T"/>)"}) {
    EXPECT_FALSE(decodeOk<ContentType>(content(button)).eventlisteners()) << button;
    const auto kept = decodeOk<ContentType>(content(std::string(button) + kTouchListener));
    EXPECT_EQ(kept.eventlisteners()->touch->actions.size(), 1u) << button;
  }
}

TEST(ContentType, ProgrammeGuideRegistration) {
  // The store is shared by the whole process, so it is cleared first to drop entries of other
  // tests and cleared at the end to leave none behind.
  EPGData::shared().clear();
  // The id "none" is a marker that leaves out the epgid entry while the address is still written.
  auto meta = [](const std::string& url, const std::string& id) {
    std::string m = "<metadata>";
    if (!url.empty() || id == "none") m += R"(<meta name="epgurl">)" + url + "</meta>";
    if (id != "none") m += R"(<meta name="epgid">)" + id + "</meta>";
    return m + "</metadata>";
  };
  // The decoded elements are thrown away: registration is a side effect of decoding.
  decodeOk<ContentType>(content(meta("U", "I1"), "stream"));
  decodeOk<ContentType>(content(meta("U", "I2"), "stream"));
  decodeOk<ContentType>(content(meta("U", "none"), "stream"));
  decodeOk<ContentType>(content(R"(<metadata><meta name="epgurl"/><meta name="epgid">I3</meta></metadata>)", "stream"));
  decodeOk<ContentType>(content(meta("U", "I4"), "video"));
  decodeOk<ContentType>(content(meta("U", "I1"), "stream"));
  // Only stream elements with both an address and an id register. The missing id, the empty
  // address I3 and the video I4 are left out, while the second I1 is kept as a duplicate in order
  // of arrival.
  EXPECT_EQ(EPGData::shared().epgToLoad(),
            (std::map<std::string, std::vector<std::string>>{{"U", {"I1", "I2", "I1"}}}));
  EPGData::shared().clear();
}

// A copy of an element changes its transitions without touching the original's.
TEST(ContentType, ACopysTransitionsAreItsOwn) {
  const auto original = decodeOk<ContentType>(content(R"(<transition><in type="fade" duration="1"/></transition>)"));
  // The second source has no transition in its XML, so editing the copy must give it a record of
  // its own and not change the default that the source still reports.
  for (const ContentType& source : {original, decodeOk<ContentType>(content(""))}) {
    // Taken by value, so the comparison below is against the state before the edit, whatever the
    // getter returns.
    const TransitionsType before = source.transition();
    ContentType copy = source;
    copy.editTransition().out.type = animationType::wipe;
    EXPECT_EQ(source.transition(), before);
    EXPECT_EQ(copy.transition().in, before.in);
    EXPECT_EQ(copy.transition().out.type, animationType::wipe);
  }
}

// The members few elements have are held together: each set, changed or cleared in any order
// leaves the others as they were, and a copy holds its own.
TEST(ContentType, RarelySetMembersEachKeepTheirOwn) {
  MetaType meta;
  meta.name = "widget";
  meta.value = "clock";
  EventListeners listeners;
  listeners.listener.push_back(EventListener{});
  FlingoData handed;
  handed.name = "handed";
  ButtonType button;
  button.linktag = "tag";
  TransitionsType transitions;
  transitions.out.type = animationType::wipe;
  // For each member: how to set it, how to clear it and how to tell that it still holds exactly
  // what was set. The functions capture the sample values above by reference, so those have to
  // live as long as the table.
  struct Member {
    const char* name;
    std::function<void(ContentType&)> set;
    std::function<void(ContentType&)> clear;
    std::function<bool(const ContentType&)> held;
  };
  // Clearing goes through the same setter with an empty value, or through assignment for the RFID
  // list. A new member of this kind needs a row here to be covered against all the others.
  const std::vector<Member> members{
      {"metadata", [&](ContentType& c) { c.editMetadata().push_back(meta); }, [](ContentType& c) { c.setMetadata({}); },
       [&](const ContentType& c) { return c.metadata() == std::vector{meta}; }},
      {"effects", [](ContentType& c) { c.setEffects({EffectType("color")}); }, [](ContentType& c) { c.setEffects({}); },
       [](const ContentType& c) { return c.effects().size() == 1 && c.effects()[0].type() == "color"; }},
      {"eventlisteners", [&](ContentType& c) { c.setEventListeners(listeners); },
       [](ContentType& c) { c.setEventListeners(std::nullopt); },
       [](const ContentType& c) { return c.eventlisteners() && c.eventlisteners()->listener.size() == 1; }},
      {"datasources", [](ContentType& c) { c.setDataSources({ContentDataSourceType{}}); },
       [](ContentType& c) { c.setDataSources({}); }, [](const ContentType& c) { return c.datasources().size() == 1; }},
      {"flingoData", [&](ContentType& c) { c.setFlingoData(handed); },
       [](ContentType& c) { c.setFlingoData(std::nullopt); },
       [](const ContentType& c) { return c.flingoData() && c.flingoData()->name == "handed"; }},
      {"button", [&](ContentType& c) { c.setButton(button); }, [](ContentType& c) { c.setButton({}); },
       [&](const ContentType& c) { return c.button() == button; }},
      {"rfidList", [](ContentType& c) { c.editRFIDList().mustacheData["tag"] = "1"; },
       [](ContentType& c) { c.editRFIDList() = RFIDList{}; },
       [](const ContentType& c) { return c.rfidList().mustacheData.size() == 1; }},
      {"transition", [&](ContentType& c) { c.setTransition(transitions); }, [](ContentType& c) { c.setTransition({}); },
       [&](const ContentType& c) { return c.transition() == transitions; }},
  };
  for (const bool pooled : {false, true}) {
    std::optional<RecordPool> pool;
    if (pooled) pool.emplace();
    // Set from the last member to the first, so that each lands before those held.
    ContentType c = decodeOk<ContentType>(content(""));
    for (auto m = members.rbegin(); m != members.rend(); ++m) m->set(c);
    // The copy is taken while all eight members are set, so it has to keep every one of them
    // through all the clearing below.
    const ContentType copy = c;
    for (std::size_t cleared = 0; cleared < members.size(); ++cleared) {
      SCOPED_TRACE(std::string(members[cleared].name) + (pooled ? ", in a pool" : ""));
      members[cleared].clear(c);
      for (std::size_t i = 0; i < members.size(); ++i) {
        // Members are cleared from the first on, so after step 2 metadata, effects and
        // eventlisteners are gone and the five later ones must still hold. The copy holds all of
        // them at each step.
        EXPECT_EQ(members[i].held(c), i > cleared) << members[i].name;
        EXPECT_TRUE(members[i].held(copy)) << members[i].name;
      }
    }
    // With everything cleared the getters must still return usable default values.
    EXPECT_EQ(c.transition(), TransitionsType{});
    EXPECT_EQ(c.button(), ButtonType{});
  }
}

TEST(ContentType, DerivedElement) {
  auto source = std::make_shared<ContentType>(decodeOk<ContentType>(
      content(R"(<effects><effect type="rotate" z="5"/></effects><metadata><meta name="a">1</meta></metadata><button linktag="L" state="S" ontouch="T"/>)")));
  // Set after decoding so that the derived element has a volume to inherit.
  source->data->setVolume(0.4f);
  // No volume is given, so the source's 0.4 carries over to the new kind; the call further down
  // passes 1.0, which wins over it.
  const auto derived = ContentType::derived(*source, ComponentType::image, std::nullopt);
  EXPECT_EQ(derived->data->type, ComponentType::image);
  EXPECT_EQ(derived->data->volume(), 0.4f);
  EXPECT_EQ(derived->data->startpaused, false);
  EXPECT_EQ(derived->id, "c1");
  // The parameters are shared and not copied, so a change through either element shows in both, as
  // the renaming at the end proves. What belongs to the source's own behaviour (metadata,
  // listeners, button) is left behind, while effects are kept.
  EXPECT_EQ(derived->params, source->params);  // the same object
  EXPECT_EQ(derived->effects(), source->effects());
  EXPECT_TRUE(derived->metadata().empty());
  EXPECT_FALSE(derived->eventlisteners());
  EXPECT_EQ(derived->button(), ButtonType{});
  EXPECT_EQ(ContentType::derived(*source, ComponentType::video, 1.0f)->data->volume(), 1.0f);
  source->params->name = "renamed";
  EXPECT_EQ(derived->params->name, "renamed");
}

TEST(ContentType, HandOverBuilders) {
  // The optional arguments are the duration and the address, and the last four are x, y, width and
  // height. NaN stands for a width that is not known and becomes the full 1.0.
  const auto video = ContentType::makeFlingoPlayContent("f1", ComponentType::video, std::nullopt, "http://v", 0.1f, 0.2f,
                                                        NAN, 0.5f);
  // Without a duration the element is infinite, and 20 seconds is filled in as its nominal length.
  EXPECT_EQ(video->params->time.durationtype, "infinite");
  EXPECT_EQ(video->params->time.duration, 20.0f);
  // A video moves on when it ends, whereas the image and the website below loop.
  EXPECT_EQ(video->params->time.mode, PlaybackType::next);
  EXPECT_FALSE(video->params->time.loop);
  EXPECT_EQ(video->params->position, (PositionType{"relative", 0.1f, 0.2f, 0, 1.0f, 0.5f}));
  EXPECT_FALSE(video->params->draggable);
  EXPECT_TRUE(video->params->reappear);
  EXPECT_EQ(video->data->url(), "http://v");
  EXPECT_EQ(video->data->startpaused, true);
  // It springs in with the flingo animation and leaves with a plain fade.
  EXPECT_EQ(video->transition().in.easing, TimingType::flingoElasticOut);
  EXPECT_EQ(video->transition().in.type, animationType::flingo);
  EXPECT_EQ(video->transition().out.easing, TimingType::easeOut);
  EXPECT_EQ(video->transition().out.type, animationType::fade);
  ASSERT_EQ(video->effects().size(), 1u);
  EXPECT_EQ(video->effects()[0].type(), "color");
  EXPECT_EQ(video->effects()[0].color, "000000");
  // The color effect is present but fully transparent at the start.
  EXPECT_EQ(video->effects()[0].opacity, 0.0f);

  const auto image = ContentType::makeFlingoPlayContent("f2", ComponentType::image, std::nullopt, std::nullopt, 0, 0, 1, 1);
  EXPECT_EQ(image->params->time.mode, PlaybackType::loop);
  EXPECT_TRUE(image->params->time.loop);
  EXPECT_EQ(image->data->url(), std::nullopt);

  // A given duration makes the element absolute and is taken as it is. The website also gets a
  // delay of a quarter of a second, which the line below does not.
  const auto web = ContentType::makeFlingoPlayContent("f3", ComponentType::website, 8.0f, "http://w", 0, 0, 1, INFINITY);
  EXPECT_EQ(web->params->time.durationtype, "absolute");
  EXPECT_EQ(web->params->time.duration, 8.0f);
  EXPECT_EQ(web->params->time.delay, 0.25f);
  EXPECT_EQ(web->params->time.mode, PlaybackType::loop);
  // Only NaN is replaced by the full size; an infinite height is passed through unchanged.
  EXPECT_TRUE(std::isinf(web->params->position.height));

  // A line gets no spring: its transition is linear, half a second long and without an animation
  // type.
  const auto line = ContentType::makeFlingoPlayContent("f4", ComponentType::line, 3.0f, std::nullopt, 0, 0, 1, 1);
  EXPECT_EQ(line->params->time.delay, 0.0f);
  EXPECT_EQ(line->transition().in.easing, TimingType::linear);
  EXPECT_EQ(line->transition().in.duration, 0.5f);
  EXPECT_EQ(line->transition().in.type, animationType::noAnimation);

  // The other builder takes no duration or address. Its two flags are draggable and reappear, here
  // the reverse of what the play content gets, and the id serves as the name too.
  const auto photo = ContentType::makeFlingoContent("uuid", ComponentType::image, true, false, 0.1f, 0.1f, 0.8f, 0.8f);
  EXPECT_EQ(photo->id, "uuid");
  EXPECT_EQ(photo->params->name, "uuid");
  EXPECT_TRUE(photo->params->draggable);
  EXPECT_FALSE(photo->params->reappear);
  EXPECT_EQ(photo->params->time.mode, PlaybackType::loop);
  EXPECT_TRUE(photo->effects().empty());
  EXPECT_EQ(photo->data->url(), std::nullopt);
  EXPECT_EQ(photo->transition().in.type, animationType::flingo);
}

TEST(ContentType, WritesNineKeysInOrder) {
  // The button is there to make sure that listeners exist, since the button rule adds a touch item
  // and the eventlisteners key is otherwise left out, as the last check shows.
  const auto c = decodeOk<ContentType>(content(R"(<button linktag="L" state="S" ontouch="T"/>)"));
  const auto xml = encodeXml(c, "content");
  std::vector<std::size_t> at;
  // Three of the keys are searched without a closing bracket, so that an empty list written as a
  // single closed tag is found too.
  for (const char* key : {"<id>", "<params>", "<data>", "<eventlisteners>", "<metadata", "<effects", "<transition>",
                          "<datasources", "<button>"}) {
    at.push_back(xml.find(key));
    // Needed beside the order check: npos is the largest possible position, so a missing last key
    // would still count as sorted.
    EXPECT_NE(at.back(), std::string::npos) << key << "\n" << xml;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << xml;
  EXPECT_EQ(encodeXml(decodeOk<ContentType>(content("")), "content").find("eventlisteners"), std::string::npos);
}

// Has just what the walk up to the root reads: an id, a level and a parent. The parent link is
// weak, so whoever builds a chain must keep its nodes alive.
struct FakeGroup {
  std::string id;
  std::optional<PlaylistLevel> type;
  std::weak_ptr<FakeGroup> parent;
};

TEST(ContentType, RFIDDataOfTheContentGroup) {
  oblanto::testing::TempDir root;
  std::filesystem::create_directories(root / "group1/media");
  // The first line names the variable that the second field fills. The other lines cover spaces in
  // a code, a space inside a value, a Windows line end, and lines with one or three fields.
  std::ofstream(root / "group1/media/tags.txt") << "RFID;RFID_URL\n04 A1 B2;https://x.invalid/a b\r\nbad\n1;2;3\n";
  std::ofstream(root / "group1/media/other.txt") << "code\nX;one\n";

  // The third source points out of the media folder. It is read as a record like the others but
  // must contribute no rows.
  auto c = decodeOk<ContentType>(content(
      R"(<datasources><ds origin="o" source="tags.txt" media_id="1" media_file="f" media_origname="n" separator=";"/>
         <ds origin="o" source="other.txt" media_id="2" media_file="f" media_origname="n" separator=";"/>
         <ds origin="o" source="../../escape.txt" media_id="3" media_file="f" media_origname="n" separator=";"/></datasources>)"));
  ASSERT_EQ(c.datasources().size(), 3u);

  // Build root > channel > program > timeline > slide, then hang the element below the slide.
  std::vector<std::shared_ptr<FakeGroup>> chain;
  const PlaylistLevel levels[] = {PlaylistLevel::root, PlaylistLevel::channel, PlaylistLevel::program,
                                  PlaylistLevel::timeline, PlaylistLevel::slide};
  for (const auto level : levels) {
    // Only the topmost node gets the id group1, which is also the name of the folder the files
    // were written to.
    chain.push_back(std::make_shared<FakeGroup>(FakeGroup{chain.empty() ? "group1" : "n", level, {}}));
    if (chain.size() > 1) chain.back()->parent = chain[chain.size() - 2];
  }
  // A slide with fewer than five levels above the element gives no root, so no rows are loaded.
  EXPECT_EQ(rootFiveLevelsAbove(chain[2]), nullptr);
  // The fifth level exists here but is a channel, so depth alone is not enough: the node found
  // must also be of type root. The local pointer keeps the node alive, since the parent link does
  // not.
  auto rootless = std::make_shared<FakeGroup>(FakeGroup{"group1", PlaylistLevel::channel, {}});
  chain[1]->parent = rootless;
  EXPECT_EQ(rootFiveLevelsAbove(chain.back()), nullptr);
  chain[1]->parent = chain[0];
  const auto groupRoot = rootFiveLevelsAbove(chain.back());
  ASSERT_EQ(groupRoot, chain[0]);
  c.loadRFIDRows(groupRoot->id, root.path());
  // A header of exactly two fields is an entry itself, and its second field names the variable.
  // Spaces are removed from the code, so "04 A1 B2" becomes 04A1B2, but stay in the value. Lines
  // without exactly two fields are skipped. The header of the other file has one field, so its row
  // uses the default name RFID_URL.
  const std::vector<RFIDEntry> expected{{"RFID", "RFID_URL", "RFID_URL"},
                                        {"04A1B2", "RFID_URL", "https://x.invalid/a b"},
                                        {"X", "RFID_URL", "one"}};
  EXPECT_EQ(c.rfidList().rfids, expected);
  // The variable appears once, though three entries use it, and is empty until a value is chosen.
  EXPECT_EQ(c.rfidList().mustacheData, (std::map<std::string, std::string>{{"RFID_URL", ""}}));
  c.editRFIDList().mustacheData["RFID_URL"] = "chosen";
  // Resetting empties the value but keeps the variable's key, so at() below still finds it.
  c.editRFIDList().resetMustacheData();
  EXPECT_EQ(c.rfidList().mustacheData.at("RFID_URL"), "");

  // No content root, a missing file, a name leaving the folder: no rows.
  EXPECT_TRUE(c.datasources()[0].loadRFIDEntries("group1", std::nullopt).empty());
  EXPECT_TRUE(c.datasources()[0].loadRFIDEntries("nogroup", root.path()).empty());
  EXPECT_TRUE(c.datasources()[0].loadRFIDEntries("../group1", root.path()).empty());
  EXPECT_TRUE(c.datasources()[2].loadRFIDEntries("group1", root.path()).empty());
}

TEST(ContentDataSourceType, FileShapes) {
  oblanto::testing::TempDir root;
  std::filesystem::create_directories(root / "g/media");
  struct Row {
    const char* text;
    std::vector<RFIDEntry> entries;
  };
  // A one-field header gives the default variable name. One with three fields still names the
  // variable by its second field, VAR, but is no entry. In the last row the header is an entry,
  // the line with three fields is skipped and the repeated code A keeps both values.
  const Row rows[] = {
      {"", {}},
      {"only\nA;1\n", {{"A", "RFID_URL", "1"}}},
      {"a;VAR;c\nB;2\n", {{"B", "VAR", "2"}}},
      {"h;V\nA;1;x\nA;2\nA;3\n", {{"h", "V", "V"}, {"A", "V", "2"}, {"A", "V", "3"}}},
  };
  for (const auto& row : rows) {
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // source reads it. Truncating removes the previous row's text.
    std::ofstream(root / "g/media/t.txt", std::ios::trunc) << row.text;
    const ContentDataSourceType source{"o", "t.txt", "i", "f", "n", ";"};
    EXPECT_EQ(source.loadRFIDEntries("g", root.path()), row.entries) << row.text;
  }
  // A file that cannot be read, or is no UTF-8 text, gives no rows and an error in the log:
  // stray bytes, a sequence cut short, an overlong form, a surrogate, a code point past U+10FFFF.
  oblanto::testing::LogLines log;
  std::filesystem::create_directories(root / "g/media/dir");
  // A directory in place of a file stands for a source that exists but cannot be read as text.
  EXPECT_TRUE((ContentDataSourceType{"o", "dir", "i", "f", "n", ";"}).loadRFIDEntries("g", root.path()).empty());
  const char* const notUtf8[] = {"h;V\nA;\xff\xfe\n", "h;V\nA;\xe2\x82", "h;V\nA;\xc0\xaf\n", "h;V\nA;\xed\xa0\x80\n",
                                 "h;V\nA;\xf4\x90\x80\x80\n"};
  for (const char* text : notUtf8) {
    std::ofstream(root / "g/media/t.txt", std::ios::trunc) << text;
    EXPECT_TRUE((ContentDataSourceType{"o", "t.txt", "i", "f", "n", ";"}).loadRFIDEntries("g", root.path()).empty())
        << text;
  }
  EXPECT_EQ(log.count("error could not read data source file dir"), 1);
  // Each bad text must log once. The log is captured only after the table above has run, so the
  // count covers these files alone.
  EXPECT_EQ(log.count("error could not read data source file t.txt"), static_cast<int>(std::size(notUtf8)));
}

}  // namespace
}  // namespace oblanto
