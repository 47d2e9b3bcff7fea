/*
 * Builds a small tree of folders, files and symbolic links and asks launchRefusal about one path
 * per case, with the tree's content and downloads folders as the refused ones. Paths and allow
 * lists in the case table use "@" for the scratch folder, which the test body expands before the
 * call. A returned reason means refused and an empty result allowed; the comparison goes no
 * further, and the reason is printed when a case fails.
 */
#include "media/application/model/launch_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

struct LaunchCase {
  const char* name;
  std::string path;  // "@" stands for the scratch folder
  std::vector<std::string> allowed;
  bool refused;
};

// Found by GoogleTest through the argument's namespace; a failing case is then shown by its name.
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

class LaunchRules : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchRules, OpensOnlyWhatTheListHoldsAndContentDidNotBring) {
  testing::TempDir scratch;
  const fs::path root = scratch.path();
  fs::create_directories(root / "content/group/media");
  fs::create_directories(root / "downloads");
  fs::create_directories(root / "programs");
  std::ofstream(root / "content/group/media/tool") << "x";
  std::ofstream(root / "programs/tool") << "x";
  // This link leads from an allowed place into the content and the next one out of it. Both are
  // refused, so the place of a link counts as well as its target.
  fs::create_symlink(root / "content/group/media/tool", root / "programs/link-into-content");
  fs::create_symlink(root / "programs/tool", root / "content/group/media/link-out");
  fs::create_symlink(root / "content", root / "content-alias");
  const std::vector<fs::path> refused{root / "content", root / "downloads"};

  auto expand = [&](std::string text) {
    // Replaces the first "@"; a text without one, such as /usr/bin/xclock or a relative path,
    // passes unchanged.
    if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, root.string());
    return text;
  };
  std::vector<std::string> allowed;
  for (const auto& a : GetParam().allowed) allowed.push_back(expand(a));
  const auto why = launchRefusal(expand(GetParam().path), refused, allowed);
  EXPECT_EQ(why.has_value(), GetParam().refused) << (why ? *why : std::string("allowed"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LaunchRules,
    // Each folder case lists its path: the folders refuse what the list allows.
    ::testing::Values(
        LaunchCase{"listed", "@/programs/tool", {"/usr/bin/xclock", "@/programs/tool"}, false},
        LaunchCase{"nothingListed", "@/programs/tool", {}, true},
        LaunchCase{"inMedia", "@/content/group/media/tool", {"@/content/group/media/tool"}, true},
        LaunchCase{"writtenWithDots",
                   "@/programs/../content/group/media/tool",
                   {"@/programs/../content/group/media/tool"},
                   true},
        LaunchCase{
            "throughAFolderLink", "@/content-alias/group/media/tool", {"@/content-alias/group/media/tool"}, true},
        LaunchCase{"linkIntoContent", "@/programs/link-into-content", {"@/programs/link-into-content"}, true},
        LaunchCase{
            "linkInContentPointingOut", "@/content/group/media/link-out", {"@/content/group/media/link-out"}, true},
        LaunchCase{"theFolderItself", "@/downloads", {"@/downloads"}, true},
        LaunchCase{"relative", "programs/tool", {"programs/tool"}, true},
        LaunchCase{"listedWrittenOtherwise", "@/programs/./tool", {"@/programs/tool"}, false},
        LaunchCase{"notListed", "@/programs/tool", {"/usr/bin/xclock"}, true},
        LaunchCase{"aRelativeEntryListsNothing", "@/programs/tool", {"programs/tool"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oblanto
