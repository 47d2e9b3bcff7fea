/*
 * Compares computerName with the pretty name in a machine-info file written for each case, and
 * with the host name when that entry is empty or absent or the file is missing. A separate probe
 * process covers a changed host name.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "core/play_log/run_command.h"
#include "platform/computer_name/computer_name.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

std::string hostName() {
  // HOST_NAME_MAX leaves out the terminator; the extra zeroed byte keeps the name terminated.
  char name[HOST_NAME_MAX + 1] = {};
  ::gethostname(name, sizeof name);
  return name;
}

TEST(ComputerName, PrettyHostnameFromMachineInfoElseTheHostName) {
  testing::TempDir dir;
  const struct {
    const char* content;
    std::string expected;
  } cases[] = {
      {"PRETTY_HOSTNAME=Lobby\n", "Lobby"},
      {"CHASSIS=desktop\nPRETTY_HOSTNAME=\"Lobby Screen 2\"\nDEPLOYMENT=production\n", "Lobby Screen 2"},
      {"PRETTY_HOSTNAME='Café; \"Bar\"'\n", "Café; \"Bar\""},
      {"PRETTY_HOSTNAME=\"say \\\"hi\\\"\"\n", "say \"hi\""},
      {"PRETTY_HOSTNAME=\n", hostName()},
      {"ICON_NAME=computer\n", hostName()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // The temporary stream closes at the end of this statement, so the content is on file before
    // computerName reads it.
    std::ofstream(dir / "machine-info") << c.content;
    EXPECT_EQ(computerName(dir / "machine-info"), c.expected);
  }
  EXPECT_EQ(computerName(dir / "missing"), hostName());
}

// The host name as another host-name namespace sets it, read by a separate process.
TEST(ComputerName, FollowsTheHostName) {
  // Mapping the user to root in the new namespace permits the hostname call, and the machine's own
  // name stays unchanged.
  const auto result = testing::runCommand(std::string("unshare --uts -r sh -c 'hostname test-player && ") +
                                          COMPUTER_NAME_PROBE + " /nonexistent' 2>/dev/null");
  if (result.exitCode != 0) GTEST_SKIP() << "no UTS namespace here";
  EXPECT_EQ(result.output, "test-player\n");
}

}  // namespace
}  // namespace oblanto
