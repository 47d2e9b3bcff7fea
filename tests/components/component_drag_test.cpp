/*
 * Checks what happens when a component is dragged off the slide and how a container shows a
 * component handed over to it. A drag is a dragTo() followed by endDrag(), which tells whether the
 * component left the slide; sending, resetting and stopping follow from that. The fixture replaces
 * the sending and the sound with callbacks that record into vectors, so nothing leaves the test.
 * Fades and display times run on the manual timers, so a test has to call seconds() before it can
 * see their result.
 */
#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "support/component_fixture.h"
#include "support/leaf_node.h"

namespace oblanto {
namespace {

using testing::LeafNode;

struct SentFlingo {
  std::string group, media;
  MediaTypeEnum type;
  ScreenRegion region;
};

class DragAndHandOver : public testing::ComponentFixture {
 protected:
  DragAndHandOver() {
    // The base fixture has already made control_ when this body runs, which services() depends on.
    services().sendFlingo = [this](const std::string& g, const std::string& m, MediaTypeEnum t,
                                   ScreenRegion r) { sent.push_back({g, m, t, r}); };
    services().playSound = [this](float, int type) { sounds.push_back(type); };
    // The hand-over takes its group from the tree above this program, and without a program it
    // sends nothing.
    control_->current().observableProgram().setProgram(&program_);
  }
  std::shared_ptr<ComponentViewModel> media(const std::string& id, ComponentType kind,
                                            std::optional<std::string> file = "pictures/sun.png") {
    auto c = testing::element(id, kind);
    c->data->setMediaFile(file);
    return make(c);
  }
  void dragTo(ComponentViewModel& m, double x, double y) { m.handOver().dragTo(x, y); }

  // Each node points to the one above it; the id at the top, "group-root", is what arrives as the
  // group.
  LeafNode root_{"group-root", PlaylistLevel::root};
  LeafNode channel_{"channel", PlaylistLevel::channel, &root_};
  LeafNode program_{"program", PlaylistLevel::program, &channel_};
  std::vector<SentFlingo> sent;
  std::vector<int> sounds;
};

TEST_F(DragAndHandOver, AComponentDroppedOnTheSlideStaysWhereItIs) {
  auto m = media("i", ComponentType::image);
  m->play();
  dragTo(*m, 0.5, 0.5);
  // The centre is at 0.5 + 0.3 / 2 = 0.65 across and 0.5 + 0.4 / 2 = 0.7 down, still on the slide.
  EXPECT_FALSE(m->handOver().endDrag());
  EXPECT_EQ(m->x(), 0.5);
  EXPECT_TRUE(sent.empty());
  // No timer is waiting, so no reset has begun.
  EXPECT_FALSE(timers_.nextFireTime());
}

TEST_F(DragAndHandOver, AnImagePushedOverTheTopIsSentAndComesBack) {
  auto m = media("i", ComponentType::image);
  m->play();
  m->setZ(4);
  // Down the slide the centre is at -0.9 + 0.4 / 2 = -0.7, above the top edge.
  dragTo(*m, 0.4, -0.9);  // 0.3 wide: centre 0.55
  EXPECT_TRUE(m->handOver().endDrag());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].group, "group-root");
  // The folder stays in the name, the .png ending does not.
  EXPECT_EQ(sent[0].media, "pictures/sun");
  EXPECT_EQ(sent[0].type, MediaTypeEnum::IMAGE);
  EXPECT_EQ(sent[0].region, ScreenRegion::Top);
  EXPECT_EQ(m->opacity(), 0);  // fading out
  EXPECT_DOUBLE_EQ(m->opacityDuration(), 0.5);
  // Lets the fade-out end. After it the component is back in place, its z of 4 is undone as well,
  // and it fades in.
  seconds(0.5);
  EXPECT_FLOAT_EQ(m->x(), 0.1f);  // back at its content position
  EXPECT_FLOAT_EQ(m->y(), 0.2f);
  EXPECT_EQ(m->z(), 0);
  EXPECT_EQ(m->opacity(), 1);  // fading in again
  EXPECT_DOUBLE_EQ(m->opacityDuration(), 0.5);
  EXPECT_TRUE(m->isVisible());
}

TEST_F(DragAndHandOver, WhatIsNotSent) {
  struct Case {
    std::shared_ptr<ComponentViewModel> model;
    const char* what;
  };
  for (const auto& c : {Case{media("t", ComponentType::text), "a text is no media kind"},
                        Case{media("n", ComponentType::image, std::nullopt), "no media file"}}) {
    c.model->play();
    // The same drag that sends an image with a file, so only the kind or the missing file can make
    // the difference.
    dragTo(*c.model, 0.4, -0.9);
    EXPECT_TRUE(c.model->handOver().endDrag()) << c.what;
    EXPECT_TRUE(sent.empty()) << c.what;
    seconds(0.5);
    EXPECT_TRUE(c.model->isVisible()) << c.what;  // reset, not stopped
    EXPECT_FLOAT_EQ(c.model->y(), 0.2f) << c.what;
  }
  // No program: nothing is sent.
  control_->current().observableProgram().setProgram(nullptr);
  // Centre at -0.5 + 0.3 / 2 = -0.35, off the left edge. endDrag() still answers true: it reports
  // the leaving, not the sending.
  auto v = media("v", ComponentType::video, "clip.mp4");
  dragTo(*v, -0.5, 0.3);
  EXPECT_TRUE(v->handOver().endDrag());
  EXPECT_TRUE(sent.empty());
}

TEST_F(DragAndHandOver, TheBottomWithoutABottomPeerOnlyResetsAndStops) {
  auto m = media("i", ComponentType::image);
  m->play();
  // Centre at 0.95 + 0.4 / 2 = 1.15, below the slide. With flingoIPBottom not set there is nowhere
  // to send it.
  dragTo(*m, 0.1, 0.95);
  EXPECT_TRUE(m->handOver().endDrag());
  EXPECT_TRUE(sent.empty());
  seconds(0.5);
  EXPECT_FALSE(m->isVisible());  // not to reappear
  EXPECT_EQ(m->opacity(), 1);    // restored under the hidden component
  // A duration of 0 means the opacity came back at once, without a fade.
  EXPECT_DOUBLE_EQ(m->opacityDuration(), 0);

  // With a bottom peer set, the very same drag is sent.
  settings::flingoIPBottom.set("127.0.0.1");
  m->play();
  dragTo(*m, 0.1, 0.95);
  EXPECT_TRUE(m->handOver().endDrag());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].region, ScreenRegion::Bottom);
}

TEST_F(DragAndHandOver, ResetWithReappearOffStops) {
  auto c = testing::element("i", ComponentType::image);
  // Set before make(), so the model has it from the start; the reset then ends in hiding instead
  // of a fade-in.
  c->params->reappear = false;
  auto m = make(c);
  m->play();
  m->handOver().resetDragPosition(true);
  seconds(0.5);
  EXPECT_FALSE(m->isVisible());
}

TEST_F(DragAndHandOver, ANewerResetReplacesTheRunningOneWithoutLeavingItInvisible) {
  auto m = media("i", ComponentType::image);
  m->play();
  m->setAlphablending(0.6f);
  m->handOver().resetDragPosition(true);
  seconds(0.2);
  // At this moment the opacity is already 0 from the first reset. Taking that as the value to
  // restore would leave the component invisible for good, so the 0.6 has to outlive the restart.
  m->handOver().resetDragPosition(true);
  EXPECT_EQ(m->opacity(), 0);
  seconds(0.5);
  EXPECT_FLOAT_EQ(m->opacity(), 0.6f);  // the opacity from before the first reset
}

TEST_F(DragAndHandOver, TapOnTheCloseShapeStopsAndSkipsTheTouchListener) {
  auto c = testing::element("i", ComponentType::image);
  EventListener listener;
  c->setEventListeners(EventListeners{});
  c->editEventListeners()->touch = std::make_shared<EventListenerItem>(listener);
  auto m = make(c);
  int touches = 0;
  services().runTouchActions = [&](const EventListenerItem&, PlayControl&) { ++touches; };
  m->play();
  // The tap at (50, 50) misses this shape and reaches the listener. The one at (120, 110) hits it,
  // so touches stays at 1 and the component is hidden.
  m->handOver().setCloseShape(100, 100, 40, 40);
  m->handleTap(50, 50);
  EXPECT_EQ(touches, 1);
  EXPECT_TRUE(m->isVisible());
  m->handleTap(120, 110);
  EXPECT_EQ(touches, 1);
  EXPECT_FALSE(m->isVisible());
}

TEST_F(DragAndHandOver, AContainerShowsAHandedOverImageForItsTimeAndAVideoUntilCleared) {
  auto container = make("web", ComponentType::website);
  auto image = media("FLINGO-img", ComponentType::image);
  container->handOver().showFlingo(image);
  // The parent is known at once, while the container shows the image only after a delay; it is
  // there once 0.3 s have passed.
  EXPECT_EQ(image->handOver().parentComponent(), container.get());
  EXPECT_EQ(container->handOver().flingoViewModel(), nullptr);
  seconds(0.3);
  EXPECT_EQ(container->handOver().flingoViewModel(), image.get());
  EXPECT_EQ(sounds, std::vector<int>{0});
  // Now at 20.2 s after the call. The image is still there because its 20 s count from its
  // appearance at 0.3 s, so it goes at 20.3 s.
  seconds(19.9);
  EXPECT_EQ(container->handOver().flingoViewModel(), image.get());
  seconds(0.1);  // flingoContainerDuration, 20 s by default
  EXPECT_EQ(container->handOver().flingoViewModel(), nullptr);

  auto video = media("FLINGO-vid", ComponentType::video, "clip.mp4");
  container->handOver().showFlingo(video);
  // Far beyond the 20 s that end an image.
  seconds(100);
  EXPECT_EQ(container->handOver().flingoViewModel(), video.get());
  container->stop();  // stopping the container ends the hand-over
  EXPECT_EQ(container->handOver().flingoViewModel(), nullptr);
}

TEST_F(DragAndHandOver, ANewHandOverReplacesTheRunningTimerAndStopDropsOneOnItsWay) {
  settings::flingoContainerDuration.set(5.0f);
  auto container = make("web", ComponentType::website);
  auto first = media("FLINGO-1", ComponentType::image);
  auto second = media("FLINGO-2", ComponentType::image);
  container->handOver().showFlingo(first);
  seconds(0.1);
  // Comes while the first is still on its way, so the first never appears: the one sound belongs
  // to the second.
  container->handOver().showFlingo(second);
  seconds(0.3);
  EXPECT_EQ(container->handOver().flingoViewModel(), second.get());
  EXPECT_EQ(sounds.size(), 1u);
  // The second appeared by 0.4 s and has 5 s to show, so it is gone at 5.4 s.
  seconds(5);
  EXPECT_EQ(container->handOver().flingoViewModel(), nullptr);

  container->handOver().showFlingo(first);
  // Cleared before the delay is over; the second that follows would have brought the image up if
  // its timer were still running.
  container->handOver().clearFlingoData();
  seconds(1);
  EXPECT_EQ(container->handOver().flingoViewModel(), nullptr);
}

}  // namespace
}  // namespace oblanto
