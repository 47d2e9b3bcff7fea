/*
 * Checks how touches become pointer events, taps, drags, pinches, throws and swipes. Cursor
 * messages go through a real TuioClientModel, which calls the TUIOTouchListener under test; that
 * asks the fake control which component lies under a point and sends pointer events to the
 * recording pointer. A single finger works the pointer, and a second one ends this pointer mode,
 * after which fingers act on components or swipe. Glides and swipes wait in ManualTasks, so a test
 * has to advance the time before it can say that one came or did not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "input/model/tuio_client_model.h"
#include "input/model/tuio_touch_listener.h"
#include "touch_fakes.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::FakeTarget;
using testing::PointerEvent;
using P = PointerEventType;

// A 1000 x 500 player; cursors are fed through the real client so the listener sees its objects.
class TouchListenerTest : public ::testing::Test {
 protected:
  TouchListenerTest() {
    client_.startSession();
    client_.addTuioListener(listener_);
  }
  void set(std::int64_t id, float x, float y, float xs = 0, float ys = 0) {
    client_.take({std::string("/tuio/2Dcur"), std::vector<OscArgument>{std::string("set"), id, x, y, xs, ys, 0.0f}});
  }
  // Fingers whose ids are left out are lifted, so an empty list lifts all of them.
  void alive(std::vector<std::int64_t> ids) {
    std::vector<OscArgument> args{std::string("alive")};
    for (auto id : ids) args.emplace_back(id);
    client_.take({std::string("/tuio/2Dcur"), args});
  }
  // Every point of the player shows this component.
  void everywhere(FakeTarget& t) {
    // Holds only a reference, so the target must live for as long as the test feeds touches.
    control_.hit = [&t](ScreenPoint) { return testing::handle(t); };
  }

  testing::FakeTouchControl control_;
  testing::ManualTasks tasks_;
  testing::RecordingPointer pointer_;
  TuioClientModel client_;
  // Declared last, so it is built after the fakes it is given and destroyed before them. It may
  // still let a held button go through pointer_ when it is destroyed.
  TUIOTouchListener listener_{control_, tasks_, pointer_, TouchGeometry{1000, 500}, [] { return TouchCalibration{}; }};
};

TEST_F(TouchListenerTest, OneFingerTapClicksTheWindowOnly) {
  FakeTarget button("button");
  everywhere(button);
  set(1, 0.5f, 0.5f);
  alive({});
  EXPECT_EQ(pointer_.events,
            (std::vector<PointerEvent>{{P::moved, {500, 250}}, {P::leftDown, {500, 250}}, {P::leftUp, {500, 250}}}));
  // Gives anything still queued the time to run; an empty call list would prove little before
  // that.
  tasks_.advance(1s);
  EXPECT_TRUE(button.calls.empty()) << "the click reaches the component as a pointer event only";
  EXPECT_EQ(control_.touchTimeouts, 2);
  EXPECT_TRUE(listener_.trackers().empty());
  EXPECT_TRUE(listener_.cursors().empty());
}

TEST_F(TouchListenerTest, OneFingerDragDragsThePointer) {
  set(1, 0.1f, 0.1f);
  set(1, 0.2f, 0.1f);
  set(1, 0.3f, 0.2f);
  alive({});
  // Positions are scaled by 1000 and 500, so (0.3, 0.2) is (300, 100). The alive message carries
  // no position, and the button is let go where the finger was last seen.
  EXPECT_EQ(pointer_.events, (std::vector<PointerEvent>{{P::moved, {100, 50}},
                                                        {P::leftDown, {100, 50}},
                                                        {P::leftDragged, {200, 50}},
                                                        {P::leftDragged, {300, 100}},
                                                        {P::leftUp, {300, 100}}}));
  tasks_.advance(1s);
  EXPECT_TRUE(control_.swipes.empty()) << "pointer mode: no swipe";
}

TEST_F(TouchListenerTest, OpenHandHoversWithoutPressing) {
  // The open hand is a flag inside the session id. Such a cursor is listed but gets no tracker,
  // and it moves the pointer without a press or a release.
  const std::int64_t open = TUIO_OPEN_HAND | 5;
  set(open, 0.5f, 0.5f);
  set(open, 0.6f, 0.5f);
  EXPECT_EQ(listener_.cursors().size(), 1u);
  EXPECT_TRUE(listener_.trackers().empty());
  alive({});
  EXPECT_EQ(pointer_.events, (std::vector<PointerEvent>{{P::moved, {500, 250}}, {P::moved, {600, 250}}}));
}

TEST_F(TouchListenerTest, SecondFingerEndsPointerModeAndLetsTheButtonGo) {
  set(1, 0.1f, 0.1f);
  set(1, 0.2f, 0.2f);
  set(2, 0.8f, 0.8f);
  EXPECT_FALSE(listener_.nativeCursor());
  // The button pressed by the first finger is let go where that finger last was.
  ASSERT_EQ(pointer_.events.size(), 4u);
  EXPECT_EQ(pointer_.events.back(), (PointerEvent{P::leftUp, {200, 100}}));
  set(1, 0.3f, 0.3f);
  alive({2});
  alive({});
  EXPECT_EQ(pointer_.events.size(), 4u) << "no pointer events after pointer mode";
  tasks_.advance(1s);
  // Two fingers over empty space lifted after pointer mode: one swipe each, from where each landed.
  ASSERT_EQ(control_.swipes.size(), 2u);
  // Finger 1 landed at (100, 50) and was last at (300, 150), so it swipes by (200, 100), including
  // the part it moved in pointer mode. Finger 2 did not move and still gives a swipe, of zero
  // length.
  EXPECT_NEAR(control_.swipes[0].x, 200, 1e-3);
  EXPECT_NEAR(control_.swipes[0].y, 100, 1e-3);
  EXPECT_NEAR(control_.swipes[1].x, 0, 1e-3);
  EXPECT_NEAR(control_.swipes[1].y, 0, 1e-3);
}

TEST_F(TouchListenerTest, NoWindowNoPointerEvents) {
  pointer_.window = false;
  FakeTarget button("button");
  everywhere(button);
  set(1, 0.5f, 0.5f);
  alive({});
  EXPECT_TRUE(pointer_.events.empty());
  tasks_.advance(1s);
  // With no window to take pointer events, even a single finger reaches the component directly.
  EXPECT_EQ(button.calls, (std::vector<std::string>{"down", "up", "tap"}));
}

TEST_F(TouchListenerTest, TapsToleratesJitterButNotAMoveOrALongPress) {
  struct Case {
    const char* name;
    float dx;  // movement of the lifted finger, in TUIO units of a 1000-point width
    std::chrono::milliseconds held;
    bool tap;
  };
  const std::vector<Case> cases = {
      {"still", 0, 100ms, true},
      {"jitter of 3 points", 0.003f, 100ms, true},
      {"moved 30 points", 0.03f, 100ms, false},
      {"held 0.5 s", 0, 500ms, false},
  };
  for (const auto& c : cases) {
    FakeTarget button("button");
    FakeTarget other("other");
    // Finger 10 at 950 points lands on the other target, so the calls counted on the button come
    // from finger 11 alone.
    control_.hit = [&](ScreenPoint p) { return testing::handle(p.x > 900 ? other : button); };
    control_.swipes.clear();
    set(10, 0.95f, 0.5f);  // a finger elsewhere first: pointer mode is off
    set(11, 0.5f, 0.5f);
    tasks_.advance(c.held);
    set(11, 0.5f + c.dx, 0.5f, 0.001f, 0);
    alive({10});
    tasks_.advance(1s);
    EXPECT_EQ(button.taps.size(), c.tap ? 1u : 0u) << c.name;
    EXPECT_EQ(control_.swipes.size(), c.tap ? 0u : 1u) << c.name << ": a component that cannot move swipes";
    // Lifts finger 10 and runs what is queued while both targets still exist, as control_.hit
    // refers to them. The next case then starts with no finger down.
    alive({});
    tasks_.advance(1s);
  }
}

TEST_F(TouchListenerTest, TwoFingersPinchRotateAndCentre) {
  // The placement is left, top, width and height in fractions of the player, then zoom and
  // rotation; the last argument lets the component be moved. With its centre at (0.5, 0.5) its
  // corner is therefore at 0.5 - 0.25 and 0.5 - 0.125.
  FakeTarget photo("photo", {0.25, 0.25, 0.5, 0.25, 1, 0}, true);
  everywhere(photo);
  set(1, 0.4f, 0.5f);
  set(2, 0.6f, 0.5f);
  // The centre jumps to the midpoint of the fingers (500, 250).
  EXPECT_NEAR(photo.placement().x, 0.5 - 0.25, 1e-6);
  EXPECT_NEAR(photo.placement().y, 0.5 - 0.125, 1e-6);
  set(2, 0.6f, 0.5f, 0.1f, 0);  // measures only
  EXPECT_FLOAT_EQ(photo.placement().zoom, 1);
  set(2, 0.8f, 0.5f, 0.1f, 0);  // spread: midpoint (600, 250), half-spread 200 from 100
  EXPECT_NEAR(photo.placement().zoom, 2.0f, 1e-5);
  // The midpoint went from 500 to 600 points, a tenth of the width. The left edge is that of the
  // unzoomed component, so doubling the zoom does not shift it further.
  EXPECT_NEAR(photo.placement().x, 0.25 + 0.1, 1e-6);
  set(2, 4.0f, 0.5f, 0.1f, 0);  // far too wide: held at 2 / max(0.5, 0.25) = 4
  // Fingers at 400 and 4000 points are 1800 from their midpoint, which would ask for a zoom of 18.
  EXPECT_FLOAT_EQ(photo.placement().zoom, 4.0f);
  set(2, 0.41f, 0.5f, 0.1f, 0);
  set(2, 0.4001f, 0.5f, 0.1f, 0);  // pinched to almost nothing: held at 0.1 / 0.25 = 0.4
  EXPECT_FLOAT_EQ(photo.placement().zoom, 0.4f);
  const double before = photo.placement().rotation;
  set(2, 0.4f, 0.7f, 0.1f, 0);  // the second finger turns around the first
  // Finger 2 goes from the right of finger 1 to straight below it, as y grows downwards. Only the
  // direction of the turn is checked, not its angle.
  EXPECT_GT(photo.placement().rotation, before);
  EXPECT_GT(photo.fronts, 0);
}

TEST_F(TouchListenerTest, ThrowGlidesAndASecondThrowGlidesBesideIt) {
  FakeTarget photo("photo", {0.25, 0.25, 0.5, 0.25, 1, 0}, true);
  FakeTarget other("other");
  control_.hit = [&](ScreenPoint p) { return testing::handle(p.x > 900 ? other : photo); };
  set(10, 0.95f, 0.5f);
  set(11, 0.5f, 0.5f);
  set(11, 0.6f, 0.5f, 1.0f, 0.0f);
  const double start = photo.placement().x;
  alive({10});
  tasks_.advance(100ms);
  // A throw at speed 1 covers 0.1 in the first 100 ms and half as much in the next. Halving on
  // like this adds up to 0.2, so 0.05 is left after two steps.
  EXPECT_NEAR(photo.placement().x - start, 0.1, 1e-6);
  tasks_.advance(100ms);
  EXPECT_NEAR(photo.placement().x - start, 0.15, 1e-6);
  // A new touch and a second throw leave the first glide running: both move the component, the
  // first its remaining 0.05 sideways, the second its 0.2 down.
  set(12, 0.5f, 0.5f);
  set(12, 0.5f, 0.6f, 0.0f, 1.0f);
  alive({10});
  // Taken after the second lift, because the drag of finger 12 has itself moved the photo. The
  // time has not advanced since, so both glides still have their rest ahead of them.
  const double x = photo.placement().x;
  const double y = photo.placement().y;
  tasks_.advance(20s);
  // The tolerance is wider here than above because the halving ends after a finite number of
  // steps, a little short of the full sum.
  EXPECT_NEAR(photo.placement().x - x, 0.05, 1e-4) << "the first glide ran on";
  EXPECT_NEAR(photo.placement().y - y, 0.2, 1e-4);
  EXPECT_EQ(tasks_.pending(), 0u) << "the steps end";
  // One that leaves the screen stops at once.
  photo.offScreen = true;
  set(13, 0.5f, 0.5f);
  set(13, 0.5f, 0.6f, 0.0f, 1.0f);
  alive({10});
  const double y2 = photo.placement().y;
  tasks_.advance(1s);
  EXPECT_DOUBLE_EQ(photo.placement().y, y2);
}

TEST_F(TouchListenerTest, ADroppedCursorLiftsNoFinger) {
  FakeTarget photo("photo", {0.25, 0.25, 0.5, 0.25, 1, 0}, true);
  control_.hit = [&](ScreenPoint p) { return p.x < 500 ? testing::handle(photo) : nullptr; };
  set(1, 0.2f, 0.5f);
  set(1, 0.3f, 0.5f, 1.0f, 0.0f);  // would throw when lifted
  set(2, 0.8f, 0.5f);
  set(2, 0.9f, 0.5f);  // would swipe when lifted
  const auto touches = control_.touchTimeouts;
  const double x = photo.placement().x;
  // With room for 64, these 64 newcomers and the two fingers already down are two too many. The
  // client drops the oldest, which are exactly the thrown finger 1 and the swiping finger 2.
  for (std::int64_t id = 3; id < 3 + static_cast<std::int64_t>(TuioClientModel::kMaxCursors); ++id)
    set(id, 0.95f, 0.95f);
  EXPECT_EQ(listener_.cursors().size(), TuioClientModel::kMaxCursors);
  EXPECT_EQ(listener_.trackers().size(), TuioClientModel::kMaxCursors);
  tasks_.advance(5s);
  EXPECT_TRUE(control_.swipes.empty());
  EXPECT_DOUBLE_EQ(photo.placement().x, x) << "no glide";
  // Each newcomer's landing counts once; the two drops add nothing.
  EXPECT_EQ(control_.touchTimeouts, touches + static_cast<int>(TuioClientModel::kMaxCursors));
}

TEST(TouchListenerLife, PendingGlidesAndSwipesGoWithTheListener) {
  // The overlay makes a new listener when its size changes; its queue stays.
  testing::FakeTouchControl control;
  testing::ManualTasks tasks;
  testing::RecordingPointer pointer;
  TuioClientModel client;
  client.startSession();
  FakeTarget photo("photo", {0.25, 0.25, 0.5, 0.25, 1, 0}, true);
  control.hit = [&](ScreenPoint p) { return p.x < 500 ? testing::handle(photo) : nullptr; };
  auto listener = std::make_unique<TUIOTouchListener>(control, tasks, pointer, TouchGeometry{1000, 500},
                                                      [] { return TouchCalibration{}; });
  client.addTuioListener(*listener);
  auto set = [&](std::int64_t id, float x, float xs) {
    client.take(
        {std::string("/tuio/2Dcur"), std::vector<OscArgument>{std::string("set"), id, x, 0.5f, xs, 0.0f, 0.0f}});
  };
  set(1, 0.2f, 0);
  set(2, 0.8f, 0);  // pointer mode ends
  set(1, 0.3f, 1.0f);
  set(2, 0.9f, 0);
  client.take({std::string("/tuio/2Dcur"), std::vector<OscArgument>{std::string("alive")}});
  // Finger 1 was thrown on the photo and finger 2 lifted over empty space, which queues one task
  // for each.
  ASSERT_EQ(tasks.pending(), 2u) << "a glide and a swipe wait";
  const double x = photo.placement().x;
  // Taken off the client first, so that no later message is passed to a destroyed listener.
  client.removeTuioListener(*listener);
  listener.reset();
  // Both tasks come due after their listener has gone. They must leave the queue without touching
  // the photo or the control.
  tasks.advance(20s);
  EXPECT_DOUBLE_EQ(photo.placement().x, x);
  EXPECT_TRUE(control.swipes.empty());
  EXPECT_EQ(tasks.pending(), 0u);
}

TEST(TouchListenerLife, CursorsStillDownStopTellingAListenerThatWent) {
  testing::FakeTouchControl control;
  testing::ManualTasks tasks;
  testing::RecordingPointer pointer;
  TuioClientModel client;
  client.startSession();
  int told = 0;
  auto listener = std::make_unique<TUIOTouchListener>(control, tasks, pointer, TouchGeometry{1000, 500},
                                                      [] { return TouchCalibration{}; });
  listener->setCursorsChanged([&told] { ++told; });
  client.addTuioListener(*listener);
  auto set = [&](float x) {
    client.take(
        {std::string("/tuio/2Dcur"), std::vector<OscArgument>{std::string("set"), 1, x, 0.5f, 0.0f, 0.0f, 0.0f}});
  };
  set(0.2f);
  set(0.3f);
  EXPECT_GT(told, 0);
  client.removeTuioListener(*listener);
  listener.reset();
  EXPECT_EQ(pointer.events.back().type, PointerEventType::leftUp) << "the button it held is let go";
  // Finger 1 was not lifted, so its cursor lives on in the client and the next message moves it.
  // Counting anew shows whether that move still reaches the callback of the destroyed listener.
  told = 0;
  set(0.4f);
  EXPECT_EQ(told, 0);
}

TEST_F(TouchListenerTest, RemovalGoesBySessionId) {
  set(1, 0.5f, 0.5f);
  // Another object at another place with the same session id. It is handed to the listener
  // directly, and the listener must find its entry by the id and not by the object's address.
  TuioCursor stranger(1, 0.1f, 0.1f);
  listener_.removeTuioCursor(stranger);
  EXPECT_TRUE(listener_.cursors().empty());
}

}  // namespace
}  // namespace oblanto
