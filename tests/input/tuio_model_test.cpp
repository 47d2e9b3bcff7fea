/*
 * Feeds hand-built OSC messages straight into TuioClientModel::take, without a socket, and checks
 * the client's lists, its frame clock, the calls its listeners get and the lines it logs. Time is
 * in the tests' hands twice over: ClockFixture replaces the clock behind TuioTime, and a separate
 * ManualClock decides when a repeated error may be written again, so moving one leaves the other
 * still. Two recorders write into one event list, which puts the order of the listeners under test
 * as well. Time arithmetic, a lone cursor and the calibration of the touch area are tested without
 * a client.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "input/model/tuio_calibration.h"
#include "input/model/tuio_client_model.h"
#include "input/model/tuio_container.h"
#include "input/model/tuio_time.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

// The monotonic clock in the tests' hands.
class ClockFixture : public ::testing::Test {
 protected:
  ClockFixture() {
    TuioTime::setClockForTesting([this] { return nanos_; });
  }
  // The installed clock reads through a pointer to this fixture, so it has to be replaced before
  // the fixture goes; a later reading of the time would otherwise reach a dead object.
  ~ClockFixture() override { TuioTime::setClockForTesting({}); }
  void advanceMs(std::int64_t ms) { nanos_ += ms * 1'000'000; }

  // Starts at 5 s rather than 0, so that a session time which forgot to subtract the session start
  // would show.
  std::int64_t nanos_ = 5'000'000'000;
};

TEST(TuioTime, Arithmetic) {
  struct Case {
    TuioTime a, b;
    std::int64_t seconds, micros;
  };
  // The first case borrows a second: 200000 - 500000 is below zero, so 1.2 s less 0.5 s must come
  // out as 0 s and 700000 us. The last borrows for a single microsecond. A negative result keeps
  // its sign in the seconds, as 1 s less 2 s shows.
  const std::vector<Case> cases = {
      {{1, 200000}, {0, 500000}, 0, 700000},
      {{1, 0}, {2, 0}, -1, 0},
      {{5, 999999}, {5, 999999}, 0, 0},
      {{3, 0}, {0, 1}, 2, 999999},
  };
  for (const auto& c : cases) {
    const TuioTime d = c.a.subtract(c.b);
    EXPECT_EQ(d.seconds, c.seconds);
    EXPECT_EQ(d.micro_seconds, c.micros);
    EXPECT_EQ(d.frame_id, 0);
  }
  // The odd microseconds are cut off, not rounded: 2000 + 999 ms, although the time is one
  // microsecond short of 3 s.
  EXPECT_EQ(TuioTime(2, 999999).getTotalMilliseconds(), 2999);
  const TuioTime media = TuioTime::fromMediaSeconds(12.3456);
  EXPECT_EQ(media.seconds, 12);
  // Media time keeps whole milliseconds: of the .3456 s, 345 ms stay and the last 0.6 ms is
  // dropped.
  EXPECT_EQ(media.micro_seconds, 345000);
}

TEST_F(ClockFixture, SessionTimeRunsFromTheSessionStart) {
  TuioTime::initSession();
  advanceMs(1500);
  // The clock now stands at 6.5 s and the session began at 5 s, which leaves 1.5 s.
  const TuioTime t = TuioTime::getSessionTime();
  EXPECT_EQ(t.seconds, 1);
  EXPECT_EQ(t.micro_seconds, 500000);
}

TEST_F(ClockFixture, ContainerPathStateAndObservers) {
  TuioCursor cursor(7, 0.5f, 0.25f);
  EXPECT_EQ(cursor.cursor_id, -1);
  EXPECT_EQ(cursor.state, TUIO_ADDED);
  EXPECT_EQ(cursor.path.size(), 1u);
  EXPECT_EQ(cursor.x_speed, 0);
  int told = 0;
  cursor.setObserver([&] { ++told; });
  // The last argument is the acceleration, and its sign alone picks the state in the updates
  // below: zero stops the cursor even at speed 5 (from 3 and 4), a negative one decelerates, a
  // positive one accelerates, and NaN counts as stopped.
  cursor.update(0.5f, 0.25f, 3, 4, 0);
  EXPECT_EQ(told, 2) << "unchanged coordinates are still told";
  EXPECT_FLOAT_EQ(cursor.motion_speed, 5);
  EXPECT_EQ(cursor.state, TUIO_STOPPED);
  cursor.update(0.1f, 0.1f, 0, 0, -1);
  EXPECT_EQ(cursor.state, TUIO_DECELERATING);
  cursor.update(0.1f, 0.1f, 0, 0, 2);
  EXPECT_EQ(cursor.state, TUIO_ACCELERATING);
  cursor.update(0.1f, 0.1f, 0, 0, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(cursor.state, TUIO_STOPPED);
  // Together with the points from above this is more than the path may hold. The length stays at
  // the limit and the newest point, 199/200, is at the back.
  for (int i = 0; i < 200; ++i) cursor.update(static_cast<float>(i) / 200, 0, 0, 0, 0);
  EXPECT_EQ(cursor.path.size(), TuioContainer::kMaxPathPoints);
  EXPECT_FLOAT_EQ(cursor.path.back().xpos(), 199.0f / 200);
  cursor.remove(TuioTime(9, 9));
  EXPECT_EQ(cursor.state, TUIO_REMOVED);
  EXPECT_EQ(cursor.currentTime.seconds, 9);
  // Cursors are equal when their session ids are, wherever they stand.
  EXPECT_TRUE(TuioCursor(7, 0, 0) == TuioCursor(7, 1, 1));
}

// One call to a listener, with the number of the recorder that got it. The defaulted comparison
// lets a test compare a whole sequence of calls at once.
struct Event {
  std::string what;
  int listener;
  std::int64_t id;
  friend bool operator==(const Event&, const Event&) = default;
};

// Keeps a reference to the test's event list, which must outlive it. Only cursor calls are
// recorded; object calls leave no trace here.
class Recorder final : public TuioListener {
 public:
  Recorder(std::vector<Event>& events, int n) : events_(events), n_(n) {}
  void addTuioCursor(TuioCursor& c) override { events_.push_back({"add", n_, c.session_id}); }
  void updateTuioCursor(TuioCursor& c) override { events_.push_back({"update", n_, c.session_id}); }
  void removeTuioCursor(TuioCursor& c) override { events_.push_back({"remove", n_, c.session_id}); }
  void dropTuioCursor(TuioCursor& c) override { events_.push_back({"drop", n_, c.session_id}); }

 private:
  std::vector<Event>& events_;
  int n_;
};

OscMessage msg(const char* address, std::vector<OscArgument> args) { return {std::string(address), std::move(args)}; }
// After the id come x, y, the two speeds and the acceleration. The id is narrowed to 32 bits, so
// tests that need a larger one must build the message themselves.
OscMessage set(std::int64_t id, float x, float y, float m = 0) {
  return msg("/tuio/2Dcur", {std::string("set"), static_cast<std::int32_t>(id), x, y, 0.0f, 0.0f, m});
}
OscMessage alive(std::vector<std::int32_t> ids) {
  std::vector<OscArgument> args{std::string("alive")};
  for (auto id : ids) args.emplace_back(id);
  return msg("/tuio/2Dcur", args);
}
// Takes any argument as the frame, so that tests can also pass one of the wrong type.
OscMessage fseq(const char* address, OscArgument frame) { return msg(address, {std::string("fseq"), frame}); }

class TuioClientModelTest : public ClockFixture {
 protected:
  TuioClientModelTest() {
    client_.startSession();
    client_.addTuioListener(first_);
    client_.addTuioListener(second_);
  }
  // The recorders refer to this list and the client is given the log clock, so both are declared
  // ahead of their users. Members are built in the order written here.
  std::vector<Event> events_;
  Recorder first_{events_, 1};
  Recorder second_{events_, 2};
  ManualClock logClock_;  // error lines are written at most once a minute
  TuioClientModel client_{logClock_};
};

TEST_F(TuioClientModelTest, CursorsComeMoveAndGo) {
  client_.take(set(1, 0.5f, 0.5f));
  client_.take(set(1, 0.5f, 0.5f));  // the same again: nothing
  client_.take(set(2, 0.1f, 0.1f));
  client_.take(set(3, 0.1f, 0.1f));
  client_.take(set(1, 0.5f, 0.5f, 0.25f));  // only the acceleration changed
  // Cursor 2 is not named and so is removed. Id 9 was never set, and naming it creates nothing: an
  // alive message only takes cursors away.
  client_.take(alive({1, 3, 9}));
  EXPECT_EQ(events_, (std::vector<Event>{{"add", 1, 1},
                                         {"add", 2, 1},
                                         {"add", 1, 2},
                                         {"add", 2, 2},
                                         {"add", 1, 3},
                                         {"add", 2, 3},
                                         {"update", 1, 1},
                                         {"update", 2, 1},
                                         {"remove", 1, 2},
                                         {"remove", 2, 2}}));
  EXPECT_EQ(client_.cursorList.size(), 2u);
  events_.clear();
  client_.removeTuioListener(first_);
  // Cursors 1 and 3 are still down, so their two removals reach the second listener alone.
  client_.take(alive({}));
  EXPECT_EQ(events_.size(), 2u);
  for (const auto& e : events_) EXPECT_EQ(e.listener, 2);
  EXPECT_TRUE(client_.cursorList.empty());
}

TEST_F(TuioClientModelTest, BadMessagesLogTheirErrorAndChangeNothing) {
  struct Case {
    OscMessage message;
    const char* error;  // empty: dropped without a line
  };
  // An absent argument list and an empty one give different errors. For a cursor set, a missing
  // acceleration, a fractional id such as 1.5 and a string in place of a coordinate are all
  // refused. A missing address, an unknown address, an unknown command and a short blob set are
  // dropped in silence.
  const std::vector<Case> cases = {
      {{std::string("/tuio/2Dcur"), std::nullopt}, "received OSC message without arguments"},
      {msg("/tuio/2Dcur", {}), "received OSC message without command"},
      {msg("/tuio/2Dcur", {std::int32_t{5}, 0.5f}), "received OSC message without command"},
      {{std::nullopt, std::vector<OscArgument>{std::string("set")}}, ""},
      {msg("/tuio/2Dcur", {std::string("set"), std::int32_t{1}, 0.5f, 0.5f, 0.0f, 0.0f}),
       "set command has invalid arguments"},
      {msg("/tuio/2Dcur", {std::string("set"), 1.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f}),
       "set command has invalid arguments"},
      {msg("/tuio/2Dcur", {std::string("set"), std::int32_t{1}, std::string("x"), 0.5f, 0.0f, 0.0f, 0.0f}),
       "set command has invalid arguments"},
      {msg("/tuio/2Dcur", {std::string("fseq")}), "fseq command has invalid arguments"},
      {fseq("/tuio/2Dcur", 2.5f), "fseq command has invalid arguments"},
      {fseq("/tuio/2Dblb", std::string("x")), "fseq command has invalid arguments"},
      {msg("/tuio/2Dobj", {std::string("fseq")}), "no fseq for fseq command"},
      {msg("/tuio/2Dobj", {std::string("set"), std::int32_t{1}, std::int32_t{2}, 0.5f}),
       "received OSC message without arguments"},
      {msg("/tuio/2Dblb", {std::string("set"), std::int32_t{1}, 0.5f}), ""},
      {msg("/other", {std::string("set"), std::int32_t{1}}), ""},
      {msg("/tuio/2Dcur", {std::string("jump")}), ""},
  };
  for (const auto& c : cases) {
    testing::LogLines log;
    // Several cases share an error text. Without the minute between them, the second would only be
    // counted and its line would be missing from the log.
    logClock_.advance(std::chrono::minutes(1));
    client_.take(c.message);
    const std::string text = log.text();
    if (*c.error) {
      EXPECT_EQ(log.count(c.error), 1) << text;
    } else {
      EXPECT_EQ(text, "");
    }
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(client_.cursorList.empty());
    EXPECT_EQ(client_.currentFrame, 0);
  }
  // A whole-numbered float is an id; a double a position.
  client_.take(msg("/tuio/2Dcur", {std::string("set"), 4.0f, 0.5, 0.5, 0.0, 0.0, 0.0}));
  EXPECT_EQ(client_.cursorList.count(4), 1u);
}

TEST_F(TuioClientModelTest, ASourceWithoutAliveKeepsItsNewestCursors) {
  for (std::int32_t id = 1; id <= 100; ++id) client_.take(set(id, 0.5f, 0.5f));
  ASSERT_EQ(client_.cursorList.size(), TuioClientModel::kMaxCursors);
  // With room for 64, the last 64 of the ids 1 to 100 remain, so the lowest is 37 and 36 cursors
  // were let go.
  EXPECT_EQ(client_.cursorList.begin()->first, 100 - 64 + 1) << "the oldest are let go";
  // Each let-go cursor is dropped (no finger was lifted) before the new one comes.
  const std::vector<Event> around65(events_.begin() + 2 * 64, events_.begin() + 2 * 64 + 4);
  // The first 64 cursors gave two adds each, so event 128 is the first one caused by the arrival
  // of cursor 65.
  EXPECT_EQ(around65, (std::vector<Event>{{"drop", 1, 1}, {"drop", 2, 1}, {"add", 1, 65}, {"add", 2, 65}}));
  // 100 adds and 36 drops, each heard by both listeners: 272 events.
  EXPECT_EQ(events_.size(), 2u * (100 + 36));
  events_.clear();
  client_.take(set(1, 0.25f, 0.25f));  // a dropped cursor that moves again comes as a new one
  EXPECT_EQ(events_.back(), (Event{"add", 2, 1}));
  client_.take(alive({1, 100}));
  EXPECT_EQ(client_.cursorList.size(), 2u);
  for (std::int32_t id = 200; id < 262; ++id) client_.take(set(id, 0.5f, 0.5f));
  EXPECT_EQ(client_.cursorList.size(), TuioClientModel::kMaxCursors);
  // The 62 new cursors beside 1 and 100 filled the list to 64, so this one pushes out the oldest.
  // That is 100, since cursor 1 was dropped earlier and came back after it: age counts, not the
  // size of the id.
  client_.take(set(300, 0.5f, 0.5f));
  EXPECT_EQ(client_.cursorList.count(100), 0u) << "after the alive the order of arrival holds";
  EXPECT_EQ(client_.cursorList.count(1), 1u);

  for (std::int32_t id = 1; id <= 100; ++id)
    client_.take(
        msg("/tuio/2Dobj", {std::string("set"), id, std::int32_t{1}, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(client_.frameObjects.size(), TuioClientModel::kMaxFrameObjects);
  EXPECT_EQ(client_.frameObjects.back()->session_id, 100);
}

TEST_F(TuioClientModelTest, PositionsAndSpeedsThatAreNoNumbersAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<float>> bad = {
      {nan, 0.5f, 0, 0}, {0.5f, inf, 0, 0}, {0.5f, 0.5f, -inf, 0}, {0.5f, 0.5f, 0, nan}};
  // Each row holds x, y and the two speeds. The object message has an angle between the position
  // and the speeds, which is why v[2] comes later there.
  for (const auto& v : bad) {
    testing::LogLines log;
    logClock_.advance(std::chrono::minutes(1));
    client_.take(msg("/tuio/2Dcur", {std::string("set"), std::int32_t{1}, v[0], v[1], v[2], v[3], 0.0f}));
    EXPECT_EQ(log.count("set command has invalid arguments"), 1);
    client_.take(msg("/tuio/2Dobj", {std::string("set"), std::int32_t{1}, std::int32_t{1}, v[0], v[1], 0.0f, v[2], v[3],
                                     0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(log.count("received OSC message without arguments"), 1);
  }
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(client_.frameObjects.empty());
  client_.take(set(1, 0.5f, 0.5f, nan));  // an acceleration that is no number only stops the cursor
  EXPECT_EQ(client_.cursorList.count(1), 1u);
}

TEST_F(TuioClientModelTest, AnErrorRepeatedIsWrittenOnceAMinuteWithItsCount) {
  testing::LogLines log;
  for (int i = 0; i < 1000; ++i) client_.take(msg("/tuio/2Dcur", {std::int32_t{5}}));
  EXPECT_EQ(log.count("received OSC message without command"), 1);
  logClock_.advance(std::chrono::seconds(59));
  client_.take(msg("/tuio/2Dcur", {std::int32_t{5}}));
  EXPECT_EQ(log.count("received OSC message without command"), 1);
  logClock_.advance(std::chrono::seconds(1));
  client_.take(msg("/tuio/2Dcur", {std::int32_t{5}}));
  // The first message was written and the other 999 were counted; the one at 59 s makes 1000. The
  // message at exactly 60 s is written and carries that count without itself.
  EXPECT_EQ(log.count("received OSC message without command (1000 more times since it was last written)"), 1);
}

TEST_F(TuioClientModelTest, FrameClock) {
  client_.take(fseq("/tuio/2Dcur", std::int32_t{50}));
  EXPECT_EQ(client_.currentFrame, 50);
  client_.take(fseq("/tuio/2Dcur", std::int32_t{10}));
  EXPECT_EQ(client_.currentFrame, 50) << "late";
  client_.take(fseq("/tuio/2Dcur", std::int32_t{200}));
  // From 50, frame 10 was only 40 back and was ignored as late. From 200 it is 190 back, which is
  // taken as a source that began again.
  client_.take(fseq("/tuio/2Dcur", std::int32_t{10}));
  EXPECT_EQ(client_.currentFrame, 10) << "a jump back by more than 100 starts anew";
  client_.take(fseq("/tuio/2Dcur", std::int64_t{1} << 40));
  EXPECT_EQ(client_.currentFrame, std::int64_t{1} << 40);

  // A copy, because the client's own time moves on below.
  const TuioTime before = *client_.currentTime;
  advanceMs(50);
  // Frame numbers of 0 and below leave currentFrame alone and serve only to move the time on. At
  // 50 ms since the last change nothing happens; at 50 + 60 = 110 ms the time is taken anew.
  client_.take(fseq("/tuio/2Dblb", std::int32_t{-1}));
  EXPECT_EQ(client_.currentTime->getTotalMilliseconds(), before.getTotalMilliseconds()) << "within 100 ms";
  advanceMs(60);
  client_.take(fseq("/tuio/2Dobj", std::int32_t{0}));
  EXPECT_EQ(client_.currentTime->getTotalMilliseconds(), before.getTotalMilliseconds() + 110);
  EXPECT_EQ(client_.currentFrame, std::int64_t{1} << 40);
}

TEST_F(TuioClientModelTest, ObjectsArePendingFrameEntries) {
  testing::LogLines log;
  // The logged line leaves out the symbol id 12 and the angle 1.0; its last three numbers are the
  // two speeds and the motion acceleration.
  client_.take(msg("/tuio/2Dobj", {std::string("set"), std::int32_t{3}, std::int32_t{12}, 0.5f, 0.25f, 1.0f, 0.1f, 0.2f,
                                   0.0f, 0.3f, 0.0f}));
  EXPECT_EQ(log.count("set obj 3 0.500000 0.250000 0.100000 0.200000 0.300000"), 1) << log.text();
  ASSERT_EQ(client_.frameObjects.size(), 1u);
  EXPECT_EQ(client_.frameObjects[0]->symbol_id, 12);
  // Filled by hand to stand for the objects of an earlier frame. The alive message puts the ids it
  // names into newObjectList and leaves in aliveObjectList those it no longer names: {3, 4} less 4
  // is {3}.
  client_.aliveObjectList = {3, 4};
  client_.take(msg("/tuio/2Dobj", {std::string("alive"), std::int32_t{4}}));
  EXPECT_EQ(client_.newObjectList, std::vector<std::int64_t>{4});
  EXPECT_EQ(client_.aliveObjectList, std::vector<std::int64_t>{3});
  client_.take(fseq("/tuio/2Dobj", std::int32_t{1}));
  EXPECT_TRUE(client_.frameObjects.empty());
  EXPECT_TRUE(events_.empty());
}

TEST(TuioCalibration, TouchAreaOnThePlayer) {
  const TouchGeometry g{1920, 1080};
  struct Case {
    TouchCalibration calibration;
    float x, y;
    ScreenPoint expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The area is given as left, top, width and height in fractions of the player. With left 0.25
  // and width 0.5, x runs from 480 to 480 + 960 = 1440. A width or height of zero or below counts
  // as the full player, and NaN falls back to the same values as no calibration.
  const std::vector<Case> cases = {
      {{}, 0.5f, 0.25f, {960, 270}},
      {{0.25, 0, 0.5, -1}, 0, 0, {480, 0}},
      {{0.25, 0, 0.5, -1}, 1, 1, {1440, 1080}},
      {{0, 0, 0, 0}, 1.5f, -0.5f, {2880, -540}},  // nothing clamped
      {{nan, nan, nan, nan}, 0.5f, 0.5f, {960, 540}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screenPosition(TuioPoint(TuioTime(), c.x, c.y), g, c.calibration), c.expected);
  }
}

}  // namespace
}  // namespace oblanto
