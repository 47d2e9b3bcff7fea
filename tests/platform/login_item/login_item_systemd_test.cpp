#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/login_item_systemd.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::TempDir;
using Result = SystemdLoginItem::Result;

constexpr const char* kInUnit = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/oblanto.service\n";
constexpr const char* kInTerminal = "0::/user.slice/user-1000.slice/session-3.scope\n";

struct Systemctl {
  Result answer;
  std::vector<std::vector<std::string>> calls;
  SystemdLoginItem::Systemctl function() {
    return [this](const std::vector<std::string>& arguments) {
      calls.push_back(arguments);
      return answer;
    };
  }
};

std::filesystem::path cgroupFile(const TempDir& dir, const std::string& content) {
  const auto path = dir / "cgroup";
  std::ofstream(path) << content;
  return path;
}

TEST(SystemdLoginItem, TheUnitCountsAsLoginItemOnlyForAPlayerStartedOutsideIt) {
  struct Case {
    const char* name;
    const char* cgroup;
    Result answer;
    bool enabled;
    bool asked;
  };
  const Case cases[] = {
      {"started by the unit", kInUnit, {0, "enabled\n"}, false, false},
      {"by hand, unit enabled", kInTerminal, {0, "enabled\n"}, true, true},
      {"by hand, unit disabled", kInTerminal, {1, "disabled\n"}, false, true},
      {"by hand, unit not installed", kInTerminal, {1, "Failed to get unit file state\n"}, false, true},
      {"by hand, a static unit", kInTerminal, {0, "static\n"}, false, true},
      {"no systemctl", kInTerminal, {-1, ""}, false, true},
      {"no cgroup file", nullptr, {0, "enabled\n"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Systemctl systemctl{c.answer, {}};
    const auto file = c.cgroup ? cgroupFile(dir, c.cgroup) : dir / "absent";
    SystemdLoginItem item(systemctl.function(), file);
    EXPECT_EQ(item.isEnabled(), c.enabled);
    EXPECT_EQ(item.runsInUnit(), c.cgroup == kInUnit);
    if (c.asked) {
      ASSERT_EQ(systemctl.calls.size(), 1u);
      EXPECT_EQ(systemctl.calls[0], (std::vector<std::string>{"--user", "is-enabled", "oblanto.service"}));
    } else {
      EXPECT_TRUE(systemctl.calls.empty());
    }
  }
}

TEST(SystemdLoginItem, UnregisteringDisablesTheUnitAndSaysWhyItFailed) {
  TempDir dir;
  const auto file = cgroupFile(dir, kInTerminal);
  {
    Systemctl systemctl{{0, "Removed ...\n"}, {}};
    std::string error;
    EXPECT_TRUE(SystemdLoginItem(systemctl.function(), file).unregister(error));
    ASSERT_EQ(systemctl.calls.size(), 1u);
    EXPECT_EQ(systemctl.calls[0], (std::vector<std::string>{"--user", "disable", "oblanto.service"}));
  }
  {
    // Enabled for every user: only root can remove that link.
    Systemctl systemctl{{1, "Failed to disable unit: Access denied\n"}, {}};
    std::string error;
    EXPECT_FALSE(SystemdLoginItem(systemctl.function(), file).unregister(error));
    EXPECT_EQ(error, "Failed to disable unit: Access denied");
  }
  {
    Systemctl systemctl{{-1, ""}, {}};
    std::string error;
    EXPECT_FALSE(SystemdLoginItem(systemctl.function(), file).unregister(error));
    EXPECT_EQ(error, "systemctl did not run");
  }
  {
    Systemctl systemctl{{4, ""}, {}};
    std::string error;
    EXPECT_FALSE(SystemdLoginItem(systemctl.function(), file).unregister(error));
    EXPECT_EQ(error, "systemctl ended with status 4");
  }
}

}  // namespace
}  // namespace oblanto
