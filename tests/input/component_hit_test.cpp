// The controller's hit test over the shown slides: the foreground slide first, then the main and
// the background one; within a slide the highest z first; hidden components skipped.

#include <gtest/gtest.h>

#include <map>

#include "playback/fixture_trees.h"
#include "playback/playback_harness.h"

namespace oblanto::testing {
namespace {

// A larger z lies further up; it orders components within one slide only.
struct Shape {
  double x, y, width, height, z;
};

// Components that cover the rectangle the test gives their id.
class ShapedComponents final : public ComponentFactory {
 public:
  class Component final : public PlaybackComponent {
   public:
    Component(ContentRef content, Shape shape) : content_(std::move(content)), shape_(shape) {}
    const std::string& id() const override { return content_.id; }
    const std::string& name() const override { return content_.name; }
    const std::string& kind() const override { return content_.kind; }
    const ContentRef& content() const override { return content_; }
    void play() override {}
    void stop() override {}
    void pause(bool) override {}
    void resume() override {}
    void updateButtonState() override {}
    bool hasError() const override { return false; }
    void clearError() override {}
    void setZ(double) override {}
    double z() const override { return shape_.z; }
    // The left and top edges belong to the rectangle, the right and bottom ones do not: "b", at 50
    // and 100 wide, is hit at x = 50 but not at x = 150.
    bool hitTest(double x, double y) const override {
      return x >= shape_.x && y >= shape_.y && x < shape_.x + shape_.width && y < shape_.y + shape_.height;
    }

   private:
    ContentRef content_;
    Shape shape_;
  };

  std::unique_ptr<PlaybackComponent> makeComponentViewModel(const ContentRef& content, PlayControl&,
                                                            const PlayNode&) override {
    // at() throws for an id without a rectangle, so shapes must hold an entry before a component
    // is made for that content.
    return std::make_unique<Component>(content, shapes.at(content.id));
  }
  std::map<std::string, Shape> shapes;
};

std::unique_ptr<TreeNode> layered() {
  auto root = std::make_unique<TreeNode>("group", PlaylistLevel::root);
  TreeNode& program = root->add("ch", PlaylistLevel::channel).add("p", PlaylistLevel::program);
  program.add("bg", PlaylistLevel::timeline)
      .setMode(PlaybackType::loop)
      .add("bg-s", PlaylistLevel::slide)
      .setCalculated("3600")
      .addContent(image("back", "back"));
  ContentRef hidden = image("c", "c");
  // With start off, "c" belongs to the main slide but is not shown, so the hit test has to pass it
  // over.
  hidden.start = false;
  program.add("main", PlaylistLevel::timeline)
      .setLeading(true)
      .add("main-s", PlaylistLevel::slide)
      .setCalculated("3600")
      .addContent(image("a", "a"))
      .addContent(image("b", "b"))
      .addContent(hidden);
  program.add("fg", PlaylistLevel::timeline)
      .add("fg-s", PlaylistLevel::slide)
      .setCalculated("3600")
      .addContent(image("front", "front"));
  return root;
}

TEST(ComponentHitTest, LayersThenStackingOrder) {
  PlaybackHarness harness;
  harness.addGroup("group", layered);
  ShapedComponents factory;
  factory.shapes = {{"back", {0, 0, 400, 400, 5}},
                    {"a", {0, 0, 100, 100, 0}},
                    {"b", {50, 50, 100, 100, 2}},
                    {"c", {0, 0, 200, 200, 1}},
                    {"front", {300, 300, 50, 50, 0}}};
  // The factory is swapped in before the control is built from this environment; the driver comes
  // after the control, because it is given a reference to it.
  auto env = harness.environment();
  env.factory = &factory;
  harness.control = std::make_unique<MainPlayControl>(env);
  harness.driver = std::make_unique<HeadlessSlideDriver>(*harness.control);
  harness.control->start();
  harness.timers.runDue();
  // Without the main slide on show the rows below would say nothing about the layers, so the test
  // stops here.
  ASSERT_EQ(harness.mainSlide(), "main-s");
  struct Row {
    double x, y;
    const char* id;
  };
  // At 75, 75 four rectangles overlap. "back" has the highest z, 5, but its slide is asked only
  // after the main one, where "b" with 2 lies above "a" with 0. At 175, 175 only the hidden "c" of
  // the main slide reaches that far, so the hit falls through to "back". 500, 500 lies outside the
  // 400 by 400 of "back", the largest rectangle.
  const Row rows[] = {
      {75, 75, "b"},       // the higher of two
      {25, 25, "a"},       // c is higher but not shown
      {175, 175, "back"},  // nothing of the main slide there
      {320, 320, "front"}, // the foreground slide before the others
      {500, 500, ""},
  };
  for (const Row& row : rows) {
    PlaybackComponent* hit = harness.control->componentAt(row.x, row.y);
    // No hit is turned into an empty id, so the last row can be compared as text like the others.
    EXPECT_EQ(hit != nullptr ? hit->id() : std::string(), row.id) << row.x << ", " << row.y;
  }
}

}  // namespace
}  // namespace oblanto::testing
