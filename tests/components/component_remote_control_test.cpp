/*
 * Checks what remote commands do to a component and to the layers it is part of. send() parses a
 * word with its arguments just as the command tests do and passes the result to the model's
 * handle(). Some commands act on the model alone, such as pause, skips and mirror, while position
 * and stop also work on the layer lists of the fixture's services. A command that lacks its
 * argument, or meets a model that cannot carry it out, changes nothing.
 */
#include <gtest/gtest.h>

#include "support/component_fixture.h"

namespace oblanto {
namespace {

using testing::RecordingSound;

// A component with a timeline: records its skips.
class SkippingModel final : public ComponentViewModel {
 public:
  using ComponentViewModel::ComponentViewModel;
  void forward(double s) override { skips.push_back(s); }
  // Stored as a negative number, so one list shows both the direction and the order of the skips.
  void backward(double s) override { skips.push_back(-s); }
  std::vector<double> skips;
};

class RemoteControl : public testing::ComponentFixture {
 protected:
  void send(ComponentViewModel& m, const std::string& word, std::optional<double> value = std::nullopt,
            std::optional<nlohmann::json> dict = std::nullopt) {
    m.handle(ComponentCommand::parse(word, value, dict));
  }
};

TEST_F(RemoteControl, PlayPauseAndUnknownWords) {
  auto m = make("a");
  m->play();
  send(*m, "pause");
  EXPECT_TRUE(m->paused());
  send(*m, "Play");  // not a command word: nothing
  EXPECT_TRUE(m->paused());
  send(*m, "play");
  EXPECT_FALSE(m->paused());
  EXPECT_TRUE(m->isVisible());
}

TEST_F(RemoteControl, ForwardAndBackwardSkipFifteenSecondsUnlessTold) {
  auto m = make<SkippingModel>("v", ComponentType::video);
  send(*m, "forward");
  send(*m, "forward", 30.0);
  send(*m, "backward");
  send(*m, "backward", 2.5);
  EXPECT_EQ(m->skips, (std::vector<double>{15, 30, -15, -2.5}));
  auto shape = make("s");
  // Passes if the call simply returns, since the base model has no timeline to move.
  send(*shape, "forward", 30.0);  // nothing in the base
}

TEST_F(RemoteControl, SetVolumeOnlyOnSoundingModels) {
  auto sound = make<RecordingSound>("v", ComponentType::video);
  send(*sound, "setvolume", 0.5);
  EXPECT_FLOAT_EQ(sound->volume(), 0.5f);
  // volume() keeps the level as it was sent; what reaches the output is that level times
  // playerLevel().
  EXPECT_FLOAT_EQ(sound->output, 0.5f * sound->playerLevel());
  EXPECT_FALSE(sound->isFading());  // at once
  send(*sound, "setvolume");  // no level: nothing
  EXPECT_FLOAT_EQ(sound->volume(), 0.5f);
  auto image = make("i", ComponentType::image);
  send(*image, "setvolume", 0.5);  // not a sounding model: nothing
}

TEST_F(RemoteControl, PositionChangesTheGivenKeysAndRaisesAmongTheLayers) {
  auto a = make("a"), b = make("b"), c = make("c"), line = make("l", ComponentType::line);
  // Only models in this list are ranked against each other, so all four have to be in it before
  // the command.
  for (auto& m : {a, b, c, line}) layers().append(m);
  a->setZ(0);
  b->setZ(1);
  c->setZ(2);
  line->setZ(5);
  // Besides placing the component, the command brings it to the front: a goes from 0 to 2, and b
  // and c each move down one to close the gap.
  send(*a, "position", std::nullopt, nlohmann::json{{"x", 0.1}, {"y", 0.2}, {"w", 0.5}, {"h", "tall"}});
  EXPECT_EQ(a->z(), 2);  // three layers besides the line
  EXPECT_EQ(b->z(), 0);
  EXPECT_EQ(c->z(), 1);
  EXPECT_EQ(line->z(), 5);  // lines are left out
  EXPECT_FLOAT_EQ(a->x(), 0.1f);
  EXPECT_FLOAT_EQ(a->y(), 0.2f);
  EXPECT_FLOAT_EQ(a->width(), 0.5f);
  EXPECT_FLOAT_EQ(a->height(), 0.4f);  // not a number: kept
  const double z = a->z();
  // The missing dictionary also means no raising, which is why z is compared.
  send(*a, "position");  // no dictionary: nothing
  EXPECT_EQ(a->z(), z);
}

TEST_F(RemoteControl, MirrorChangesOnlyTheGivenAxes) {
  auto m = make("a");
  send(*m, "mirror", std::nullopt, nlohmann::json{{"y", 1}});
  EXPECT_EQ(m->mirrorX(), 0);
  EXPECT_EQ(m->mirrorY(), 1);
  // The text for y is no number, so the 1 from the command before stays.
  send(*m, "mirror", std::nullopt, nlohmann::json{{"x", 1}, {"y", "no"}});
  EXPECT_EQ(m->mirrorX(), 1);
  EXPECT_EQ(m->mirrorY(), 1);
}

TEST_F(RemoteControl, StopRemovesFromBothLayerListsAndStopsOncePerEntry) {
  auto m = make("FLINGO-1");
  auto other = make("b");
  m->play();
  layers().append(m);
  layers().append(other);
  // The same model is now in both lists, and one stop command has to clear it from each.
  layers().appendDrawing(m);
  int hides = 0;
  // Connected after play(), so that becoming visible is not counted.
  QObject::connect(m.get(), &ComponentViewModel::visibleChanged, [&] { ++hides; });
  send(*m, "stop");
  EXPECT_EQ(layers().flingos().size(), 1u);
  EXPECT_EQ(layers().flingos().front(), other);
  EXPECT_TRUE(layers().drawingFlingos().empty());
  EXPECT_FALSE(m->isVisible());
  EXPECT_EQ(hides, 1);  // the second stop finds it hidden already
  // Not among the layers: nothing.
  other->play();
  // Never appended to the layers, so the command does not even hide it.
  auto stray = make("c");
  stray->play();
  send(*stray, "stop");
  EXPECT_TRUE(stray->isVisible());
}

TEST_F(RemoteControl, AComponentThatStopsLeavesTheLayers) {
  auto m = make("FLINGO-2");
  layers().append(m);
  // Watches the lifetime without prolonging it.
  std::weak_ptr<ComponentViewModel> weak = m;
  m->play();
  ComponentViewModel* raw = m.get();
  m.reset();  // only the layer holds it now
  // Stopping takes the model out of the list that held its last owner. Destroying it right there
  // would pull the object away from under its own running stop(), so the release waits for a timer
  // task.
  raw->stop();
  EXPECT_TRUE(layers().flingos().empty());
  EXPECT_FALSE(weak.expired());  // kept until the current task is over
  // Runs what is due without moving the clock, and with it the last reference goes.
  timers_.runDue();
  EXPECT_TRUE(weak.expired());
}

TEST_F(RemoteControl, TheTargetIsFoundAmongTheHandedOverModels) {
  auto m = make("FLINGO-7");
  layers().append(m);
  // The lookup goes by the component's id; an unknown one gives a null pointer.
  EXPECT_EQ(services().findComponent("FLINGO-7"), m.get());
  EXPECT_EQ(services().findComponent("nothing"), nullptr);
}

}  // namespace
}  // namespace oblanto
