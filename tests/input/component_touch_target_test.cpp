// A shown component as the TUIO gestures reach it: thrown off an edge, and tapped inside a
// playlist component.

#include <gtest/gtest.h>

#include "input/component_touch_target.h"
#include "support/component_fixture.h"
#include "support/leaf_node.h"

namespace oblanto {
namespace {

class TouchTargetTest : public testing::ComponentFixture {
 protected:
  TouchTargetTest() {
    services().sendFlingo = [this](const std::string&, const std::string&, MediaTypeEnum, ScreenRegion r) {
      sent.push_back(r);
    };
    control_->current().observableProgram().setProgram(&program_);
  }
  std::shared_ptr<ContentType> image(const std::string& id) {
    auto c = testing::element(id, ComponentType::image);
    c->data->setMediaFile("pictures/sun.png");
    c->params->draggable = true;
    return c;
  }

  testing::LeafNode root_{"group-root", PlaylistLevel::root};
  testing::LeafNode channel_{"channel", PlaylistLevel::channel, &root_};
  testing::LeafNode program_{"program", PlaylistLevel::program, &channel_};
  std::vector<ScreenRegion> sent;
};

TEST_F(TouchTargetTest, AComponentThrownOffTheScreenIsSentAndComesBackAsWithTheMouse) {
  auto m = make(image("i"));
  m->play();
  ComponentTouchTarget target(*m);
  EXPECT_FALSE(target.handOverIfOffScreen()) << "still on the slide: it glides on";
  TouchPlacement p = target.placement();
  p.x = 1.5;
  target.setPlacement(p, std::chrono::milliseconds(0));
  EXPECT_TRUE(target.handOverIfOffScreen());
  EXPECT_EQ(sent, std::vector<ScreenRegion>{ScreenRegion::Right});
  seconds(0.5);
  EXPECT_FLOAT_EQ(m->x(), 0.1f) << "back at its content position";
  EXPECT_FLOAT_EQ(m->y(), 0.2f);
  EXPECT_TRUE(m->isVisible());
}

TEST_F(TouchTargetTest, ATapInsideAPlaylistComponentReachesThePlayersRunner) {
  PlayControl nested(control_->environment(), {}, control_.get());
  auto c = image("inner");
  c->setEventListeners(EventListeners{});
  c->editEventListeners()->touch = std::make_shared<EventListenerItem>(EventListener{});
  auto m = std::make_shared<ComponentViewModel>(c, testing::refOf(*c), nested);
  PlayControl* ranFor = nullptr;
  services().runTouchActions = [&](const EventListenerItem&, PlayControl& control) { ranFor = &control; };
  m->play();
  ComponentTouchTarget(*m).tap({50, 50});
  EXPECT_EQ(ranFor, &nested) << "the player's runner, with the nested controller for its targets";
  EXPECT_EQ(&ComponentServices::of(nested), &services());
  EXPECT_EQ(&ComponentServices::of(*control_), &services());
}

}  // namespace
}  // namespace oblanto
