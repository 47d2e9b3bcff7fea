#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// A unit folder of the search path that holds the player's unit.
std::filesystem::path unitFolder(const TempDir& dir) {
  const auto folder = dir / "units";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "oblanto.service") << "[Service]\n";
  return folder;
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
    SystemdLoginItem item(systemctl.function(), file, {dir / "empty", unitFolder(dir)});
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

TEST(SystemdLoginItem, SystemctlIsAskedOnlyWhereTheSearchPathHoldsTheUnit) {
  struct Case {
    const char* name;
    std::string_view entry;  // what the second folder holds under the unit's name, if anything
    bool asked;
  };
  const Case cases[] = {
      {"the unit file", "file", true},
      {"a link to the unit file elsewhere", "link", true},
      {"a link to nothing (a mask or a unit gone)", "dangling", true},
      {"nothing: the unit is not installed", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto folders = std::vector<std::filesystem::path>{dir / "config", dir / "installed"};
    for (const auto& folder : folders) std::filesystem::create_directories(folder);
    const auto entry = folders[1] / "oblanto.service";
    if (c.entry == "file") std::ofstream(entry) << "[Service]\n";
    if (c.entry == "link") std::filesystem::create_symlink(unitFolder(dir) / "oblanto.service", entry);
    if (c.entry == "dangling") std::filesystem::create_symlink(dir / "gone.service", entry);
    Systemctl systemctl{{0, "enabled\n"}, {}};
    SystemdLoginItem item(systemctl.function(), cgroupFile(dir, kInTerminal), folders);
    EXPECT_EQ(item.isEnabled(), c.asked);
    EXPECT_EQ(systemctl.calls.size(), c.asked ? 1u : 0u);
  }
  // Without a search path of its own to look in, systemctl decides.
  TempDir dir;
  Systemctl systemctl{{0, "enabled\n"}, {}};
  EXPECT_TRUE(SystemdLoginItem(systemctl.function(), cgroupFile(dir, kInTerminal), {}).isEnabled());
  EXPECT_EQ(systemctl.calls.size(), 1u);
}

TEST(SystemdLoginItem, TheSearchPathFollowsTheEnvironmentAsSystemdBuildsIt) {
  const std::vector<std::pair<const char*, const char*>> environment = {{"HOME", "/home/p"},
                                                                        {"XDG_CONFIG_HOME", ""},
                                                                        {"XDG_CONFIG_DIRS", "/etc/one:/etc/two"},
                                                                        {"XDG_RUNTIME_DIR", "/run/user/7"},
                                                                        {"XDG_DATA_HOME", "/data/p"},
                                                                        {"XDG_DATA_DIRS", ""},
                                                                        {"SYSTEMD_UNIT_PATH", ""}};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const auto& [name, value] : environment) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value, 1);
  }
  const std::vector<std::filesystem::path> expected = {"/home/p/.config/systemd/user", "/etc/one/systemd/user",
                                                       "/etc/two/systemd/user",        "/etc/systemd/user",
                                                       "/run/user/7/systemd/user",     "/run/systemd/user",
                                                       "/data/p/systemd/user",         "/usr/local/share/systemd/user",
                                                       "/usr/share/systemd/user",      "/usr/local/lib/systemd/user",
                                                       "/usr/lib/systemd/user",        "/lib/systemd/user"};
  EXPECT_EQ(SystemdLoginItem::userUnitFolders(), expected);
  // A search path set by hand is systemctl's to read.
  setenv("SYSTEMD_UNIT_PATH", "/mine", 1);
  EXPECT_TRUE(SystemdLoginItem::userUnitFolders().empty());
  for (const auto& [name, value] : saved) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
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
