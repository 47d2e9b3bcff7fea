// The runner on the player's own playback controller (a headless player on a hand-moved clock):
// what each playback action does when it is due, and the refusals that let the next action run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "base/logging/log_center.h"
#include "input/event_action_io.h"
#include "input/event_action_runner.h"
#include "input/serial_port_catalog.h"
#include "playback/fixture_trees.h"
#include "playback/playback_harness.h"
#include "support/log_lines.h"

namespace oblanto::testing {
namespace {

// The params stay unset when the list is empty, so the runner then meets an action without params
// rather than one with an empty list.
EventAction action(std::string target, std::optional<std::string> id, std::string method, double delay = 0,
                   std::vector<EventAction::Param> params = {}) {
  EventAction a;
  a.delay = delay;
  a.target.type = std::move(target);
  a.target.id = std::move(id);
  a.target.name = "target";
  a.method.type = std::move(method);
  if (!params.empty()) a.method.params = EventAction::Params{std::move(params)};
  return a;
}

// The tests differ in the event type, which decides the trigger kind that a played slide reports
// later; the source is the same filler each time.
EventListenerItem itemOf(EventListener::EventType event, std::vector<EventAction> actions) {
  EventListener listener;
  listener.event = event;
  listener.dispatch = "parallel";
  listener.source = {"src", "image", "source"};
  listener.actions.action = std::move(actions);
  return EventListenerItem(listener);
}

// Two programs of two slides that stay an hour each.
std::unique_ptr<TreeNode> longSlides() {
  // The slides take their ids from the prefix given here: the tests reach those of "q-main" as
  // "q-main-s1" and "q-main-s2". An hour outlasts the few seconds by which the tests move the
  // clock, so a change of slide comes from an action and not from the timeline.
  auto root = std::make_unique<TreeNode>("group", PlaylistLevel::root);
  TreeNode& channel = root->add("ch", PlaylistLevel::channel);
  addTimeline(channel.add("p", PlaylistLevel::program), "p-main", 2, "3600", true);
  addTimeline(channel.add("q", PlaylistLevel::program), "q-main", 2, "3600", true);
  return root;
}

class EventActionRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_.addGroup("group", longSlides);
    harness_.start();
  }
  // Only hands the actions over. The playback ones run when the harness clock is stepped, so a
  // test has to call seconds() afterwards, with 0 for actions without a delay.
  void run(const EventListenerItem& item) { runner_.handleActions(item, *harness_.control); }
  // Why the slide on the main layer was started.
  TriggerKind mainTrigger() {
    // Without a model or a start state the answer is NONE, so a slide that never started fails the
    // comparison instead of crashing the test.
    const SlideViewModel* model = harness_.control->current().observableMainSlide().model();
    return model != nullptr && model->startState() ? model->startState()->trigger.kind : TriggerKind::NONE;
  }
  std::vector<std::string> journalWith(const std::string& word) {
    std::vector<std::string> lines;
    // The word is matched anywhere in the line, so it may be a call such as "pause" or a component
    // id.
    for (const auto& line : harness_.factory.journal())
      if (line.find(word) != std::string::npos) lines.push_back(line);
    return lines;
  }

  // The order of the members matters: the runner is built from io_ and ports_, so both have to
  // stand before it and are destroyed after it.
  PlaybackHarness harness_;
  EventActionIo io_;
  ListedSerialPortCatalog ports_{{}};
  EventActionRunner runner_{io_, ports_};
};

TEST_F(EventActionRunnerTest, DelaysCountFromTheEventNotFromEachOther) {
  const std::string before = harness_.mainSlide();
  // The listed order is 2, 0, 1, so the second action has to come first, then the third, then the
  // first. If the delays were added up, the second would wait 2 s and the check at 0 s would fail.
  run(itemOf(EventListener::EventType::touch, {action("slide", "q-main-s1", "play", 2),
                                               action("slide", "q-main-s2", "play", 0),
                                               action("slide", "p-main-s2", "play", 1)}));
  EXPECT_EQ(harness_.mainSlide(), before) << "nothing runs inside the call";
  // A step of 0 leaves the time as it is and lets the actions that are already due run.
  harness_.seconds(0);
  EXPECT_EQ(harness_.mainSlide(), "q-main-s2");
  EXPECT_EQ(mainTrigger(), TriggerKind::TOUCH);
  harness_.seconds(1);
  EXPECT_EQ(harness_.mainSlide(), "p-main-s2");
  harness_.seconds(1);
  EXPECT_EQ(harness_.mainSlide(), "q-main-s1");
}

TEST_F(EventActionRunnerTest, StartAndStopPlaysAreNotManual) {
  // The event type alone picks the trigger kind: the same "play" on a slide reports STARTEVENT
  // here, STOPEVENT below and TOUCH in the test above.
  run(itemOf(EventListener::EventType::start, {action("slide", "q-main-s2", "play")}));
  harness_.seconds(0);
  EXPECT_EQ(harness_.mainSlide(), "q-main-s2");
  EXPECT_EQ(mainTrigger(), TriggerKind::STARTEVENT);
  run(itemOf(EventListener::EventType::stop, {action("slide", "p-main-s1", "play")}));
  harness_.seconds(0);
  EXPECT_EQ(harness_.mainSlide(), "p-main-s1");
  EXPECT_EQ(mainTrigger(), TriggerKind::STOPEVENT);
}

TEST_F(EventActionRunnerTest, ARefusedActionIsLoggedAndTheNextStillRuns) {
  LogLines log;
  // The component on a fixture slide is named after the slide with "-c1" added; the other tests
  // build the id in the same way.
  const std::string shown = harness_.mainSlide() + "-c1";
  // The first action has no target id and the second an unknown method, and each logs an error.
  // The next two are passed over without one. The "hide" at the end shows that none of them ended
  // the run.
  run(itemOf(EventListener::EventType::touch,
             {action("component", std::nullopt, "play"), action("component", "c", "blink"),
              action("tcp", std::nullopt, "receive"), action("player", std::nullopt, "play"),
              action("component", shown, "hide")}));
  harness_.seconds(0);
  // A hidden component gets a "stop" call, so that is the word to look for in the journal.
  EXPECT_THAT(journalWith("stop"), ::testing::Contains(::testing::HasSubstr(shown)));
  EXPECT_EQ(log.count("Error trying to handle event action: noTargetId(EventAction("), 1);
  EXPECT_EQ(log.count("Error trying to handle event action: notImplemented(\"component : blink\")"), 1);
  // This shorter prefix also matches the two lines counted above, so a total of 2 means that the
  // "tcp" and "player" actions added none.
  EXPECT_EQ(log.count("Error trying to handle event action:"), 2) << "device and player methods are skipped";
}

TEST_F(EventActionRunnerTest, TargetsThatAreNotOnScreenAreLogged) {
  LogLines log;
  // Each method logs its own failure, and "hide" reports itself as "stop".
  run(itemOf(EventListener::EventType::touch,
             {action("component", "nothing", "play"), action("component", "nothing", "hide"),
              action("component", "nothing", "pause"), action("component", "nothing", "resume")}));
  harness_.seconds(0);
  EXPECT_EQ(log.count("error trying to play component with id: nothing"), 1);
  EXPECT_EQ(log.count("error trying to stop component with id: nothing"), 1);
  EXPECT_EQ(log.count("error trying to pause component with id: nothing"), 1);
  EXPECT_EQ(log.count("error trying to resume component with id: nothing"), 1);
  // The play is announced before its target is found to be absent, and the other three methods
  // don't log this line.
  EXPECT_EQ(log.count("got play event action"), 1);
}

TEST_F(EventActionRunnerTest, PauseResumesAfterItsDuration) {
  const std::string shown = harness_.mainSlide() + "-c1";
  struct Row {
    const char* duration;
    bool resumes;
  };
  // A duration counts if it is one positive number, with at most one plus sign: "0.5e1" is 5 s.
  // Text, a leading space, two signs or zero leave the component paused for good.
  for (const Row row : {Row{"5", true}, Row{"+5", true}, Row{"0.5e1", true}, Row{"abc", false}, Row{" 5", false},
                        Row{"0", false}, Row{"+-5", false}, Row{"-+5", false}, Row{"++5", false}}) {
    // The rows share one player, so the journal is emptied to let each row count its own calls.
    harness_.factory.clear();
    run(itemOf(EventListener::EventType::touch,
               {action("component", shown, "pause", 1, {{"duration", row.duration}})}));
    // The pause itself is due after 1 s. Its duration starts there, so a resume comes at 1 + 5 = 6
    // s after the event.
    harness_.seconds(1);
    EXPECT_EQ(journalWith("pause").size(), 1u) << row.duration;
    harness_.seconds(5);
    EXPECT_EQ(journalWith("resume").size(), row.resumes ? 1u : 0u) << row.duration;
  }
}

TEST_F(EventActionRunnerTest, ButtonSetsTheTemplateState) {
  // The dotted name becomes a nested entry, "state" inside "light". The empty name and the one
  // made of dots must not keep the first param from being set.
  run(itemOf(EventListener::EventType::touch,
             {action("player", std::nullopt, "button", 0, {{"light.state", "on"}, {"", "x"}, {"...", "y"}})}));
  EXPECT_FALSE(harness_.control->mustacheData().contains("light"));
  harness_.seconds(0);
  EXPECT_EQ(harness_.control->mustacheData().at("light").at("state"), "on");
}

TEST_F(EventActionRunnerTest, ShowHandsTheScannedCodeToTheWebPage) {
  std::vector<std::string> calls;
  // The callback writes down the component, the code and the replace flag, so one string per call
  // shows all that the runner passed on.
  runner_.setWebPageCode([&](PlaybackComponent& c, const std::string& code, bool replace) {
    calls.push_back(c.id() + " " + code + (replace ? " replace" : ""));
    return false;
  });
  const std::string shown = harness_.mainSlide() + "-c1";
  run(itemOf(EventListener::EventType::touch, {action("component", shown, "show")}));
  harness_.seconds(0);
  EXPECT_TRUE(calls.empty()) << "no scanned code";
  harness_.control->setState({{"lastScan", "12345"}});
  // Only the exact text "true" asks for a replacement; "TRUE" still shows the code but leaves the
  // flag off.
  run(itemOf(EventListener::EventType::touch, {action("component", shown, "show", 0, {{"replaceUrlWithCode", "true"}}),
                                               action("component", shown, "show", 0, {{"replaceUrlWithCode", "TRUE"}})}));
  harness_.seconds(0);
  EXPECT_THAT(calls, ::testing::ElementsAre(shown + " 12345 replace", shown + " 12345"));
  // The same digits as a JSON number must not reach the callback, so the count stays at the two
  // earlier calls.
  harness_.control->setState({{"lastScan", 12345}});
  run(itemOf(EventListener::EventType::touch, {action("component", shown, "show")}));
  harness_.seconds(0);
  EXPECT_EQ(calls.size(), 2u) << "a number is no code";
}

TEST_F(EventActionRunnerTest, HomeKitOnlySaysWhy) {
  LogLines log;
  // The clock is never stepped in this test: the lines are logged inside handleActions. The
  // setting therefore has to be off during the first call and on during the second.
  settings::homeKitEnabled.set(false);
  run(itemOf(EventListener::EventType::touch, {action("homekit", std::nullopt, "startScene", 0, {{"name", "a"}})}));
  settings::homeKitEnabled.set(true);
  run(itemOf(EventListener::EventType::touch, {action("homekit", std::nullopt, "deviceAction"),
                                               action("homekit", std::nullopt, "startScene", 0, {{"name", "a"}})}));
  EXPECT_EQ(log.count("HomeKit is disabled"), 1);
  EXPECT_EQ(log.count("HomeKit: No scene specified in call"), 1);
  EXPECT_EQ(log.count("HomeKit: Not available on MacOS or AppStore"), 1);
}

TEST_F(EventActionRunnerTest, ManyActionsAndBadDelaysDoNotStopTheRun) {
  // All of these fail and are due at once, so the two plays behind them run only if the runner
  // gets through the whole list.
  std::vector<EventAction> many(10000, action("component", "nothing", "resume"));
  // A delay that is not a number or is negative must not hold an action back. Both plays name the
  // same slide, so the check below passes once either has run.
  many.push_back(action("slide", "q-main-s2", "play", std::nan("")));
  many.push_back(action("slide", "q-main-s2", "play", -3));
  LogLines log;
  run(itemOf(EventListener::EventType::touch, std::move(many)));
  harness_.seconds(0);
  EXPECT_EQ(harness_.mainSlide(), "q-main-s2");
  // Each failed action says so; the log folds the repeats past the first few of the minute.
  EXPECT_EQ(log.count("error trying to resume component with id: nothing"), LogCenter::kFoldingBurst);
}

}  // namespace
}  // namespace oblanto::testing
