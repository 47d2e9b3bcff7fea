/*
 * Drives the layer lists of a running control and looks at the result from outside. Line elements
 * are read from drawingFlingos(), the other kinds through shown(), and stopped() tells whether a
 * model has ended. Tests about time move the fixture's clock with seconds() to just before and
 * just after the expected end, so both an early and a late end fail.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/settings/settings.h"
#include "base/settings/settings_file.h"
#include "support/component_fixture.h"

// The layers other players handed to this screen: which list a layer goes to, which one leaves,
// and that every layer that leaves is stopped (nothing plays on unseen).

namespace oblanto {
namespace {

class FlingoLayersTest : public testing::ComponentFixture {
 protected:
  // Returns a model that is already playing, so a later stop is a change made by the lists. It
  // starts out infinite, which gives clearFlingos a flag to take back.
  std::shared_ptr<ComponentViewModel> layer(const std::string& id, ComponentType kind) {
    auto c = testing::element(id, kind);
    // The hand-over data has to be set first; the next lines write through it.
    c->setFlingoData(FlingoData{});
    c->editFlingoData()->type = kind;
    c->editFlingoData()->infinite = true;
    auto m = make(c);
    m->play();
    return m;
  }
  // Both are required: a hidden layer that still plays, or a paused one still in view, doesn't
  // count as stopped.
  static bool stopped(const ComponentViewModel& m) { return !m.isVisible() && m.paused(); }
  // Plain pointers in list order, the top layer last. They are good for comparing while the test
  // holds its shared pointers.
  std::vector<ComponentViewModel*> shown() const {
    std::vector<ComponentViewModel*> out;
    for (const auto& m : ComponentServices::of(*control_).flingos().flingos()) out.push_back(m.get());
    return out;
  }
};

TEST_F(FlingoLayersTest, ASecondLayerOfAnIdTakesTheTopAndTheFirstStops) {
  auto a = layer("x", ComponentType::image);
  auto b = layer("y", ComponentType::image);
  auto again = layer("x", ComponentType::image);
  layers().add(a);
  layers().add(b);
  layers().add(again);
  // The new "x" goes to the end and doesn't inherit the first one's place: a, b becomes b, again.
  EXPECT_EQ(shown(), (std::vector<ComponentViewModel*>{b.get(), again.get()}));
  EXPECT_TRUE(stopped(*a));
  EXPECT_FALSE(stopped(*b));
  EXPECT_FALSE(stopped(*again));
}

TEST_F(FlingoLayersTest, ADrawingAndALayerMayShareAnId) {
  auto drawing = layer("x", ComponentType::line);
  auto picture = layer("x", ComponentType::image);
  layers().add(drawing);
  layers().add(picture);
  // Asserted because entry 0 is read next.
  ASSERT_EQ(layers().drawingFlingos().size(), 1u);
  EXPECT_EQ(layers().drawingFlingos()[0], drawing);
  EXPECT_EQ(shown(), (std::vector<ComponentViewModel*>{picture.get()}));
  EXPECT_EQ(layers().find("x"), picture.get());  // the ordinary layer first
  EXPECT_FALSE(stopped(*drawing));
}

// The stranger plays but was never added, so its removal must neither stop it nor touch the layer
// in the list.
TEST_F(FlingoLayersTest, RemovingWhatNoListHoldsChangesNothing) {
  auto a = layer("x", ComponentType::image);
  auto stranger = layer("z", ComponentType::image);
  layers().add(a);
  layers().removeFromAllLayers(*stranger);
  EXPECT_EQ(shown().size(), 1u);
  EXPECT_FALSE(stopped(*stranger));
  layers().removeFromAllLayers(*a);
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(stopped(*a));
}

TEST_F(FlingoLayersTest, ClearingLetsLayersRunOut) {
  // With 20 s set, the two checks below fall at 19.9 s and 20.1 s after the clear.
  settings::flingoContainerDuration.set(20.0f);
  auto video = layer("v", ComponentType::video);
  auto picture = layer("p", ComponentType::image);
  auto drawing = layer("d", ComponentType::line);
  layers().add(video);
  layers().add(picture);
  layers().add(drawing);
  layers().clearFlingos(false);
  // Right after, the screen looks as before; nothing loops any more.
  EXPECT_EQ(shown().size(), 2u);
  EXPECT_EQ(layers().drawingFlingos().size(), 1u);
  // The flag is taken back at the clear itself, not when the time is over; that is what lets the
  // video reach an end.
  EXPECT_FALSE(video->element().flingoData()->infinite);
  EXPECT_FALSE(picture->element().flingoData()->infinite);
  seconds(19.9);
  EXPECT_EQ(shown().size(), 2u);
  seconds(0.2);
  // The picture and the drawing ended; the video plays to its own end.
  EXPECT_EQ(shown(), (std::vector<ComponentViewModel*>{video.get()}));
  EXPECT_TRUE(layers().drawingFlingos().empty());
  EXPECT_TRUE(stopped(*picture));
  EXPECT_TRUE(stopped(*drawing));
  EXPECT_FALSE(stopped(*video));
}

// A negative time is a time: the layers end at once, the video still plays to its end. Only a
// stored value that is no number leaves the 20 s.
TEST_F(FlingoLayersTest, ClearingWithANegativeTimeEndsTheLayersAtOnce) {
  settings::flingoContainerDuration.set(-5.0f);
  auto video = layer("v", ComponentType::video);
  auto picture = layer("p", ComponentType::image);
  auto drawing = layer("d", ComponentType::line);
  layers().add(video);
  layers().add(picture);
  layers().add(drawing);
  layers().clearFlingos(false);
  // A small step is enough to let an end that is already due run.
  seconds(0.05);
  EXPECT_EQ(shown(), (std::vector<ComponentViewModel*>{video.get()}));
  EXPECT_TRUE(layers().drawingFlingos().empty());
  EXPECT_TRUE(stopped(*picture));
  EXPECT_TRUE(stopped(*drawing));
  EXPECT_FALSE(stopped(*video));

  // Written straight to the settings file, because the typed setting takes only a float. The text
  // replaces the -5 from above.
  settings::SettingsFile::standard()->set("flingoContainerDuration", nlohmann::json("soon"));
  // The video is still in the list, so from here on only the new layer is asked about.
  auto later = layer("l", ComponentType::image);
  layers().add(later);
  layers().clearFlingos(false);
  seconds(19.9);
  EXPECT_FALSE(stopped(*later));
  seconds(0.2);
  EXPECT_TRUE(stopped(*later));
}

TEST_F(FlingoLayersTest, ASecondClearDoesNotPutTheEndOff) {
  settings::flingoContainerDuration.set(20.0f);
  auto picture = layer("p", ComponentType::image);
  layers().add(picture);
  layers().clearFlingos(false);
  seconds(10);
  // Comes 10 s into the first wait. If it started the wait afresh, the picture would end at 30 s;
  // it has to end at 20 s, between the checks at 19.9 s and 20.1 s.
  layers().clearFlingos(false);
  seconds(9.9);
  EXPECT_FALSE(stopped(*picture));
  seconds(0.2);
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(stopped(*picture));
}

TEST_F(FlingoLayersTest, ForceClearStopsEveryLayerAtOnce) {
  auto video = layer("v", ComponentType::video);
  auto drawing = layer("d", ComponentType::line);
  layers().add(video);
  layers().add(drawing);
  // Plans an end at 5 s, so that the forced clear happens while one is still pending.
  layers().endAfter(*video, 5);
  // Unlike the gentle clear, this one doesn't spare the video.
  layers().clearFlingos(true);
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(layers().drawingFlingos().empty());
  EXPECT_TRUE(stopped(*video));
  EXPECT_TRUE(stopped(*drawing));
  seconds(10);  // the end that was planned comes to nothing
}

TEST_F(FlingoLayersTest, ALayerEndsAfterItsTime) {
  auto picture = layer("p", ComponentType::image);
  layers().add(picture);
  // The checks at 2.9 s and 3.1 s enclose the 3 s.
  layers().endAfter(*picture, 3);
  seconds(2.9);
  EXPECT_FALSE(stopped(*picture));
  seconds(0.2);
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(stopped(*picture));
}

// The defaults are read before anything is set; background and blur are set by separate calls.
TEST_F(FlingoLayersTest, TheBackdrop) {
  EXPECT_EQ(layers().background(), "blur");
  EXPECT_TRUE(layers().blurEnabled());
  layers().setBackground("white");
  layers().setBlurEnabled(false);
  EXPECT_EQ(layers().background(), "white");
  EXPECT_FALSE(layers().blurEnabled());
}

}  // namespace
}  // namespace oblanto
