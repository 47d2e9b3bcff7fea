/*
 * Checks how a list of event listeners decodes from XML into two views: the list in document
 * order, and one slot per known event. A small builder writes the listener markup, and each test
 * wraps its output in the outer element before decoding. The tests cover which event spellings
 * fill a slot, which defects make the whole decode fail, and how actions and their parameters
 * read. The last one also writes a record and decodes it again.
 */
#include <gtest/gtest.h>

#include "decode_support.h"
#include "playlist/model/content/event_listeners.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {
namespace {

using testing::decodeOk;
using testing::outcome;
using E = EventListener::EventType;

// The event argument is raw attribute text that brings its own leading blank, so an empty string
// gives a listener with no event at all. An empty action leaves an empty actions element.
std::string listener(const std::string& event, const std::string& action = R"(<action delay="0.5"><target type="tcp" name="t"/><method type="send"/></action>)") {
  return "<listener" + event + R"( dispatch="parallel"><source id="i" type="t" name="n"/><actions>)" + action +
         "</actions></listener>";
}

TEST(EventListeners, SlotsByEvent) {
  const auto empty = decodeOk<EventListeners>("<eventlisteners/>");
  EXPECT_TRUE(empty.listener.empty());
  EXPECT_FALSE(empty.touch);
  EXPECT_FALSE(empty.swipe);

  const auto l = decodeOk<EventListeners>("<eventlisteners>" + listener(R"( event="touch")") +
                                          listener(R"( event="touch")", "") + listener(R"( event="Touch")") +
                                          listener(R"( event="doubleTouch")") + listener("") +
                                          listener(R"( event="swipeLeft")") +
                                          "<listener dispatch=\"p\"><event>\n  longpress\n</event><source id=\"i\" type=\"t\" name=\"n\"/><actions/></listener>"
                                          "</eventlisteners>");
  // An unrecognised or missing event does not fail the decode: all seven listeners stay in the
  // list, and the three odd ones read as unknown.
  ASSERT_EQ(l.listener.size(), 7u);
  EXPECT_EQ(l.listener[2].event, E::unknown);
  EXPECT_EQ(l.listener[3].event, E::unknown);
  EXPECT_EQ(l.listener[4].event, E::unknown);
  ASSERT_TRUE(l.touch);
  EXPECT_TRUE(l.touch->actions.empty());  // the second touch listener owns the slot
  // Event names match by exact case, so "doubleTouch" became unknown and fills no slot.
  EXPECT_FALSE(l.doubleTouch);
  ASSERT_TRUE(l.swipe);
  // The swipe directions share one slot, present here because of swipeLeft alone.
  EXPECT_TRUE(l.swipe->left);
  EXPECT_FALSE(l.swipe->right || l.swipe->up || l.swipe->down);
  ASSERT_TRUE(l.longPress);
  // This event was a child element with line breaks around its text, which are trimmed before
  // matching.
  EXPECT_EQ(l.longPress->listener.event, E::longpress);
}

TEST(EventListeners, AnyOtherFailureFailsTheRecord) {
  // In order: no delay, a delay that is no number, a target without a name, no method, a parameter
  // without a value, no dispatch, and no source.
  const std::string failing[] = {
      listener(R"( event="touch")", R"(<action><target type="t" name="n"/><method type="m"/></action>)"),
      listener(R"( event="touch")", R"(<action delay="soon"><target type="t" name="n"/><method type="m"/></action>)"),
      listener(R"( event="touch")", R"(<action delay="0"><target type="t"/><method type="m"/></action>)"),
      listener(R"( event="touch")", R"(<action delay="0"><target type="t" name="n"/></action>)"),
      listener(R"( event="touch")", R"(<action delay="0"><target type="t" name="n"/><method type="m"><params><param name="a"/></params></method></action>)"),
      R"(<listener event="touch"><source id="i" type="t" name="n"/><actions/></listener>)",
      R"(<listener event="touch" dispatch="p"><actions/></listener>)",
  };
  for (const auto& xml : failing)
    EXPECT_NE(outcome(decodeXml<EventListeners>("<eventlisteners>" + xml + "</eventlisteners>")), "ok") << xml;
}

TEST(EventListeners, ActionsAndParameters) {
  const auto l = decodeOk<EventListeners>("<eventlisteners>" +
                                          listener(R"( event="start")",
                                                   R"(<action delay="2.5"><target type="video" id="v1" name="clip"><params/></target>
                                                      <method type="play"><params><param name="a" value="1"/><param name="b" value="2"/><param><name>a</name><value>3</value></param></params></method></action>
                                                      <action delay="0"><target type="player" name="self"/><method type="pause"/></action>)") +
                                          "</eventlisteners>");
  ASSERT_TRUE(l.start);
  ASSERT_EQ(l.start->actions.size(), 2u);
  const auto& first = l.start->actions[0];
  EXPECT_EQ(first.delay, 2.5);
  EXPECT_EQ(first.target.id, "v1");
  EXPECT_EQ(first.target.params, std::nullopt);  // an empty block is no value
  // The name "a" comes twice, first as attributes with 1, then as child elements with 3. Both
  // forms are read and the later one wins.
  EXPECT_EQ(paramsDictionary(first.method.params), (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
  EXPECT_EQ(l.start->actions[1].target.id, std::nullopt);
  EXPECT_TRUE(paramsDictionary(l.start->actions[1].method.params).empty());

  // The slot must be filled again after writing and reading, not just the list.
  const auto again = decodeOk<EventListeners>(encodeXml(l, "eventlisteners"));
  EXPECT_EQ(again.listener, l.listener);
  EXPECT_TRUE(again.start);
}

}  // namespace
}  // namespace oblanto
