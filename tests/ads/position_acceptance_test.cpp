/*
 * Checks two steps on positions that are already decoded: choosing those of a file that belong to
 * a player, and filling templates in their texts and urls. acceptPositions gets the player's
 * groups and a callback for media availability, and returns pointers to the file's own positions
 * in file order. renderPositionTexts changes a position in place and leaves a text as it was when
 * the rendered form cannot be used.
 */
#include "ads/model/position_acceptance.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

// The default mediaType passes the availability callback used below, so only a position built as
// media can fail on it.
std::shared_ptr<OrderPosition> booked(const std::string& id, std::vector<std::string> displayGroups,
                                      std::vector<std::string> playerGroups, std::string mediaType = "program") {
  auto p = std::make_shared<OrderPosition>();
  p->id = id;
  p->mediaType = std::move(mediaType);
  p->displaygroupIds = std::move(displayGroups);
  p->playergroupIds = std::move(playerGroups);
  return p;
}

TEST(PositionAcceptance, TheGroupsOfThePlayerAndTheIdsAlreadyTaken) {
  OrderPositions file;
  file.item = {booked("a", {}, {"other"}),         // 0: the id of a later accepted one: too early
               booked("a", {"dg"}, {}),            // 1: by display group
               booked("b", {}, {"pg"}),            // 2: by player group
               booked("a", {}, {"elsewhere"}),     // 3: the id of an accepted one
               booked("c", {}, {"other"}),         // 4: not this player's
               booked("d", {}, {"pg"}, "media")};  // 5: its media is not there
  auto available = [](OrderPosition& p) { return p.mediaType != "media"; };
  struct Case {
    const char* name;
    PlayerGroups groups;
    std::vector<std::size_t> accepted;  // places in the file
  };
  const Case cases[] = {
      {"both kinds of group", {{"dg"}, {"pg"}}, {1, 2, 3}},
      {"player groups alone", {{}, {"pg"}}, {2}},
      {"display groups alone", {{"dg"}, {}}, {1, 3}},
      {"no group", {{}, {}}, {}},
  };
  // File order matters: place 1 gets id a accepted, so place 3 is taken for its id although its
  // group is elsewhere, while place 0 came too early. With player groups alone, place 1 is not
  // accepted and place 3 falls with it.
  for (const auto& c : cases) {
    std::vector<std::size_t> places;
    // Finds places by pointer, not by id, because three positions share the id a. A pointer that
    // is not from the file would give 6, one past the last place.
    for (const auto& p : acceptPositions(file, c.groups, available))
      places.push_back(static_cast<std::size_t>(std::find(file.item.begin(), file.item.end(), p) - file.item.begin()));
    EXPECT_EQ(places, c.accepted) << c.name;
  }
}

TEST(PositionAcceptance, RenderedTextsAndPathsInsideTheContentRoot) {
  testing::TempDir root;
  fs::create_directories(root / "g" / "media");
  std::ofstream(root / "g" / "media" / "evening.mp4") << "x";
  std::ofstream(root / "g" / "media" / "morning.mp4") << "x";
  const nlohmann::json values = {{"part", "evening"}, {"city", "Lyon"}, {"up", "../../../../../../etc/passwd"}};
  const std::string morning = (root / "g" / "media" / "morning.mp4").string();
  struct Case {
    const char* name;
    std::string mediaType;
    std::string url;
    std::string expected;
  };
  // A media url is replaced only when the rendered path is an existing file under the content
  // root. A program's web address is taken as rendered, with no file behind it.
  const std::vector<Case> cases = {
      {"a file of the content", "media", (root / "g" / "media" / "{{part}}.mp4").string(),
       (root / "g" / "media" / "evening.mp4").string()},
      {"no file there", "media", (root / "g" / "media" / "{{city}}.mp4").string(),
       (root / "g" / "media" / "{{city}}.mp4").string()},
      {"a file outside the content root", "media", (root / "g" / "media" / "{{up}}").string(),
       (root / "g" / "media" / "{{up}}").string()},
      {"a web address of a program", "program", "https://ads.example/{{city}}", "https://ads.example/Lyon"},
      {"a web address of media", "media", "https://ads.example/{{city}}", "https://ads.example/{{city}}"},
      {"no template", "media", morning, morning},
  };
  for (const auto& c : cases) {
    OrderPosition p;
    p.mediaType = c.mediaType;
    p.url = c.url;
    p.mediaName = "Spot {{city}}";
    p.adtagUrl = "https://vast.example/?c={{city}}&{{#broken}}";
    renderPositionTexts(p, values, root.path());
    EXPECT_EQ(*p.url, c.expected) << c.name;
    EXPECT_EQ(p.mediaName, "Spot Lyon") << c.name;
    EXPECT_EQ(*p.adtagUrl, "https://vast.example/?c={{city}}&{{#broken}}") << c.name;  // does not render: as it was
  }
  OrderPosition none;
  none.mediaType = "media";
  none.url = (root / "g" / "media" / "{{part}}.mp4").string();
  renderPositionTexts(none, values, std::nullopt);
  EXPECT_EQ(*none.url, (root / "g" / "media" / "{{part}}.mp4").string());  // no content root: no file is taken
}

}  // namespace
}  // namespace oblanto
