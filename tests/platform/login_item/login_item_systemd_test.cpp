#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/login_item_systemd.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::LogLines;
using testing::TempDir;
using Result = SystemdLoginItem::Result;

constexpr const char* kInUnit = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/oblanto.service\n";
constexpr const char* kInTerminal = "0::/user.slice/user-1000.slice/session-3.scope\n";

// The user manager's environment and the unit's own, as systemctl shows them.
constexpr const char* kManagerEnvironment = "HOME=/home/p\nLANG=C.UTF-8\nPATH=/usr/bin:/bin\n";
constexpr const char* kUnitEnvironment = "Environment=QT_QPA_PLATFORM=xcb\n";
// Where the unit's player keeps its data then.
constexpr const char* kUnitDataFolder = "/home/p/.local/share/oblanto";

// Answers `answer` to is-enabled (and to disable), and the environments above to the questions
// after the unit's player's folders, unless told otherwise.
struct Systemctl {
  Result answer;
  std::vector<std::vector<std::string>> calls;
  Result managerEnvironment{0, kManagerEnvironment};
  Result unitEnvironment{0, kUnitEnvironment};
  SystemdLoginItem::Systemctl function() {
    return [this](const std::vector<std::string>& arguments) {
      calls.push_back(arguments);
      if (arguments.size() > 1 && arguments[1] == "show-environment") return managerEnvironment;
      if (arguments.size() > 1 && arguments[1] == "show") return unitEnvironment;
      return answer;
    };
  }
  std::vector<std::vector<std::string>> enabledQuestions() const {
    std::vector<std::vector<std::string>> asked;
    for (const auto& call : calls)
      if (call.size() > 1 && call[1] == "is-enabled") asked.push_back(call);
    return asked;
  }
};

// Sets environment variables while it lives (a null value unsets one).
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<const char*, const char*>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) setenv(name, value, 1);
      else unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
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
    SystemdLoginItem item(systemctl.function(), file, {dir / "empty", unitFolder(dir)}, kUnitDataFolder);
    EXPECT_EQ(item.isEnabled(), c.enabled);
    EXPECT_EQ(item.runsInUnit(), c.cgroup == kInUnit);
    if (c.asked) {
      ASSERT_EQ(systemctl.enabledQuestions().size(), 1u);
      EXPECT_EQ(systemctl.calls[0], (std::vector<std::string>{"--user", "is-enabled", "oblanto.service"}));
      // The unit's environment is asked for only once it is enabled.
      EXPECT_EQ(systemctl.calls.size(), c.enabled ? 3u : 1u);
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
    SystemdLoginItem item(systemctl.function(), cgroupFile(dir, kInTerminal), folders, kUnitDataFolder);
    EXPECT_EQ(item.isEnabled(), c.asked);
    EXPECT_EQ(systemctl.calls.size(), c.asked ? 3u : 0u);
  }
  // Without a search path of its own to look in, systemctl decides.
  TempDir dir;
  Systemctl systemctl{{0, "enabled\n"}, {}};
  EXPECT_TRUE(SystemdLoginItem(systemctl.function(), cgroupFile(dir, kInTerminal), {}, kUnitDataFolder).isEnabled());
  EXPECT_EQ(systemctl.enabledQuestions().size(), 1u);
}

TEST(SystemdLoginItem, APlayerWithFoldersOfItsOwnIsAnotherPlayerAndLeavesTheEnabledUnitAlone) {
  struct Case {
    const char* name;
    Result manager;  // show-environment
    Result unit;     // show --property=Environment
    std::string dataFolder;
    bool enabled;
  };
  const Case cases[] = {
      {"the unit's own folders", {0, kManagerEnvironment}, {0, kUnitEnvironment}, kUnitDataFolder, true},
      {"the same folders, written another way",
       {0, kManagerEnvironment},
       {0, kUnitEnvironment},
       "/home/p/./.local/share/oblanto/",
       true},
      {"a demo's fresh home", {0, kManagerEnvironment}, {0, kUnitEnvironment}, "/tmp/tmp.x1/data", false},
      {"a unit that sets the home the player uses",
       {0, kManagerEnvironment},
       {0, "Environment=QT_QPA_PLATFORM=xcb OBLANTO_HOME=/srv/shop\n"},
       "/srv/shop/data",
       true},
      {"a unit that sets another home",
       {0, kManagerEnvironment},
       {0, "Environment=QT_QPA_PLATFORM=xcb OBLANTO_HOME=/srv/shop\n"},
       kUnitDataFolder,
       false},
      {"a home set for every unit of the manager",
       {0, "HOME=/home/p\nOBLANTO_HOME=/srv/shop\n"},
       {0, kUnitEnvironment},
       "/srv/shop/data",
       true},
      {"the unit's home over the manager's",
       {0, "HOME=/home/p\nOBLANTO_HOME=/srv/old\n"},
       {0, "Environment=OBLANTO_HOME=/srv/shop\n"},
       "/srv/old/data",
       false},
      {"the manager's data folder",
       {0, "HOME=/home/p\nXDG_DATA_HOME=/data/p\n"},
       {0, kUnitEnvironment},
       "/data/p/oblanto",
       true},
      {"a quoted home with a blank",
       {0, kManagerEnvironment},
       {0, "Environment=QT_QPA_PLATFORM=xcb \"OBLANTO_HOME=/srv/my shop\"\n"},
       "/srv/my shop/data",
       true},
      {"a home the manager quotes", {0, "HOME=$'/home/p\\'s'\n"}, {0, ""}, "/home/p's/.local/share/oblanto", true},
      {"a unit without environment", {0, kManagerEnvironment}, {0, ""}, kUnitDataFolder, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Systemctl systemctl{{0, "enabled\n"}, {}, c.manager, c.unit};
    LogLines log;
    SystemdLoginItem item(systemctl.function(), cgroupFile(dir, kInTerminal), {}, c.dataFolder);
    EXPECT_EQ(item.isEnabled(), c.enabled);
    EXPECT_EQ(log.count("oblanto.service is enabled, but its player keeps its files in"), c.enabled ? 0 : 1);
    if (!c.enabled) {
      EXPECT_EQ(log.count(" and this one in " + c.dataFolder + ": this is another player"), 1);
    }
  }
}

TEST(SystemdLoginItem, WithoutAUserManagerTheUnitsPlayerIsTakenToUseTheHomeOfThisEnvironment) {
  // systemctl reads the unit files by itself, but only a running manager shows environments.
  const ScopedEnvironment environment(
      {{"HOME", "/home/q"}, {"XDG_DATA_HOME", nullptr}, {"OBLANTO_HOME", "/tmp/tmp.demo"}});
  const Result noManager{1, "Failed to connect to bus: No such file or directory\n"};
  struct Case {
    const char* dataFolder;
    bool enabled;
  };
  for (const Case& c : {Case{"/tmp/tmp.demo/data", false}, Case{"/home/q/.local/share/oblanto", true}}) {
    SCOPED_TRACE(c.dataFolder);
    TempDir dir;
    Systemctl systemctl{{0, "enabled\n"}, {}, noManager, noManager};
    EXPECT_EQ(SystemdLoginItem(systemctl.function(), cgroupFile(dir, kInTerminal), {}, c.dataFolder).isEnabled(),
              c.enabled);
  }
}

TEST(SystemdLoginItem, AFolderReachedThroughALinkIsTheSameFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "shop" / "data");
  std::filesystem::create_directory_symlink(dir / "shop", dir / "link");
  Systemctl systemctl{{0, "enabled\n"},
                      {},
                      {0, kManagerEnvironment},
                      {0, "Environment=OBLANTO_HOME=" + (dir / "shop").string() + "\n"}};
  EXPECT_TRUE(
      SystemdLoginItem(systemctl.function(), cgroupFile(dir, kInTerminal), {}, dir / "link" / "data").isEnabled());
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
