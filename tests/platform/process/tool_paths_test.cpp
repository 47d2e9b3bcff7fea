#include <gtest/gtest.h>

#include "platform/process/tool_paths.h"

namespace oblanto {
namespace {

#if OBLANTO_TEST_HOOKS
#define TOOL_PATHS_BUILD ToolPathsOfATestBuild
#else
#define TOOL_PATHS_BUILD ToolPathsOfAMachineBuild
#endif

// Run with OBLANTO_TOOL_FOLDER set: only a build with test hooks takes its tools from there; a
// player built for machines keeps Debian's, whatever its environment says.
TEST(TOOL_PATHS_BUILD, TheEnvironmentChoosesTheToolsOnlyInABuildWithTestHooks) {
  const std::filesystem::path expected = OBLANTO_TEST_HOOKS ? "/tmp/oblanto-stand-ins/sudo" : "/usr/bin/sudo";
  EXPECT_EQ(ToolPaths::path(Tool::sudo), expected);
  ToolPaths::useFolder("/elsewhere");
  EXPECT_EQ(ToolPaths::path(Tool::systemctl), std::filesystem::path("/elsewhere/systemctl"));
  ToolPaths::useFolder({});
  EXPECT_EQ(ToolPaths::path(Tool::systemctl), std::filesystem::path("/usr/bin/systemctl"));
}

}  // namespace
}  // namespace oblanto
