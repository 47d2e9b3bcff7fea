#include <gtest/gtest.h>

#include "app/player_page_flingo.h"
#include "base/settings/settings.h"
#include "groups/flingo_hub.h"
#include "support/temp_dir.h"

// A web page's choice of screen, as the player's hub carries it out.

namespace oblanto {
namespace {

std::map<std::string, std::string> record(const std::string& serial, const std::string& ip) {
  return {{"serial", serial}, {"name", serial}, {"type", "macos_player"}, {"host", "h" + serial}, {"ip", ip}};
}

class PlayerPageFlingoTest : public ::testing::Test {
 protected:
  testing::TempDir home_;
  testing::ScopedEnv homeEnv_{"OBLANTO_HOME", home_.path().string()};
  FlingoHub hub_{FlingoHub::Options{"OWN", std::nullopt}};
  PlayerPageFlingo page_{hub_};
};

// The page's screen is kept as the selection: the screen stored before it, announced again, does
// not take the selection back.
TEST_F(PlayerPageFlingoTest, ThePagesScreenIsKeptOverTheOneStoredBefore) {
  settings::selectedFlingoScreen.set("127.0.0.21");
  hub_.setScreen(record("A", "127.0.0.21"), ServiceEndpoint{"A", "127.0.0.21", 1, 1});
  hub_.setScreen(record("B", "127.0.0.22"), ServiceEndpoint{"B", "127.0.0.22", 1, 1});
  ASSERT_TRUE(hub_.selectedFlingoScreen());
  ASSERT_EQ(hub_.selectedFlingoScreen()->ip, "127.0.0.21");

  page_.selectScreen("127.0.0.22", "box");
  ASSERT_TRUE(hub_.selectedFlingoScreen());
  EXPECT_EQ(hub_.selectedFlingoScreen()->ip, "127.0.0.22");
  EXPECT_EQ(hub_.selectedFlingoContainer(), "box");
  EXPECT_EQ(settings::selectedFlingoScreen.get(), "127.0.0.22");

  hub_.setScreen(record("A", "127.0.0.21"), ServiceEndpoint{"A", "127.0.0.21", 1, 1});
  ASSERT_TRUE(hub_.selectedFlingoScreen());
  EXPECT_EQ(hub_.selectedFlingoScreen()->ip, "127.0.0.22");
  EXPECT_EQ(hub_.ipForRegion(ScreenRegion::Left), "127.0.0.22");

  // A screen discovery never found is no choice: the selection stays.
  page_.selectScreen("127.0.0.99", "");
  EXPECT_EQ(settings::selectedFlingoScreen.get(), "127.0.0.22");
}

}  // namespace
}  // namespace oblanto
