/*
 * Drives a remote hub adapter over a real hub and checks the effects on the hub's own lists,
 * selection and switches. The remote holds no items here: the tests append them to the hub, then
 * name them to the remote by id. Ids that match nothing are mixed in to show that they change
 * nothing.
 */
#include <gtest/gtest.h>

#include "app/flingo_remote_hub.h"
#include "groups/flingo_hub.h"
#include "groups/flingoed_component.h"
#include "support/event_loop_wait.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::spinUntil;

// None of the numbers passed here equals the 0.1 to 0.4 the placement test expects, so those can
// only come from the placement.
FlingoedComponent* item(const std::string& id, FlingoType type = FlingoType::image) {
  return new FlingoedComponent(FlingoComponentsModel(id, std::nullopt, std::nullopt, std::nullopt, type, 0, 0, 1, 1));
}

class FlingoRemoteHubTest : public ::testing::Test {
 protected:
  testing::TempDir home_;
  // Members are built in order: the folder must exist before its path is read, and the variable is
  // set before the hub is built.
  testing::ScopedEnv homeEnv_{"OBLANTO_HOME", home_.path().string()};
  FlingoHub hub_{FlingoHub::Options{"OWN", std::nullopt}};
  FlingoRemoteHub remote_{hub_};
};

TEST_F(FlingoRemoteHubTest, TheRemotesIdsReachTheHubsItems) {
  auto* a = item("A");
  auto* b = item("B");
  auto* line = item("L", FlingoType::line);
  hub_.appendFlingoedComponent(a);
  hub_.appendFlingoedComponent(b);
  hub_.appendFlingoedLineComponent(line);
  EXPECT_EQ(remote_.handedOverComponents(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(remote_.handedOverLines(), (std::vector<std::string>{"L"}));

  remote_.bringToFront("A");
  EXPECT_EQ(hub_.selectedFlingo(), a);
  // A was appended before B, so finding it last shows that the order went from A, B to B, A.
  EXPECT_EQ(hub_.flingoedComponents().back(), a);
  remote_.bringToFront("nobody");
  EXPECT_EQ(hub_.selectedFlingo(), a);
  remote_.removeFlingoedComponent("nobody");
  EXPECT_EQ(hub_.flingoedComponents().size(), 2);
  remote_.removeFlingoedComponent("B");
  // Must hold before the next line reads index 0.
  ASSERT_EQ(hub_.flingoedComponents().size(), 1);
  EXPECT_EQ(hub_.flingoedComponents()[0], a);
  remote_.removeFlingoedComponent("L");
  EXPECT_TRUE(hub_.flingoedLineComponents().isEmpty());

  remote_.setRemoteEnabled(true);
  remote_.setSettingsEnabled(true);
  EXPECT_TRUE(hub_.enableFlingoRemote());
  EXPECT_TRUE(hub_.flingoSettingsEnabled());
  remote_.setSettingsEnabled(false);
  EXPECT_FALSE(hub_.flingoSettingsEnabled());
}

TEST_F(FlingoRemoteHubTest, APlacementMovesTheItemAndEndsEvenWithoutAPeer) {
  auto* a = item("A", FlingoType::video);
  hub_.appendFlingoedComponent(a);
  struct Case {
    const char* id;
    TilePlacement placement;
    bool moves;
  };
  const Case cases[] = {
      {"A", {0.1, 0.2, 0.3, 0.4, {-1, 1}}, true},
      {"gone", {0.5, 0.5, 0.5, 0.5, {1, 1}}, false},
  };
  // The unknown id comes second, so the checks after the loop also show that its 0.5 values did
  // not land on A.
  for (const Case& c : cases) {
    bool done = false;
    remote_.sendPositionAndMirror(c.id, c.placement, [&] { done = true; });
    // With no peer selected the requests fail at once; the sender still hears that they ended,
    // or it would hold every later placement back.
    EXPECT_TRUE(spinUntil([&] { return done; }, 10000)) << c.id;
  }
  EXPECT_DOUBLE_EQ(a->x(), 0.1);
  EXPECT_DOUBLE_EQ(a->y(), 0.2);
  EXPECT_DOUBLE_EQ(a->width(), 0.3);
  EXPECT_DOUBLE_EQ(a->height(), 0.4);
  EXPECT_DOUBLE_EQ(a->model().mirrorWidth, -1);
  EXPECT_DOUBLE_EQ(a->model().mirrorHeight, 1);
}

}  // namespace
}  // namespace oblanto
