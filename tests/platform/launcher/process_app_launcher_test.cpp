#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/launcher/process_app_launcher.h"
#include "platform/network/application_proxy.h"
#include "platform/process/hb_process_helper.h"
#include "support/event_loop_wait.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The proxy the server sets, with its password, reaches the program content starts, in that
// program's own environment; the player's environment and the system tools it runs never see it.
TEST(ProcessAppLauncher, OnlyTheStartedProgramGetsTheProxyWithItsCredentials) {
  testing::TempDir dir;
  const auto before = variable("http_proxy");
  const auto seen = dir / "seen";
  const auto program = dir / "program";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$http_proxy|$no_proxy\" > '" << seen.string() << ".part'\nmv '"
                         << seen.string() << ".part' '" << seen.string() << "'\n";
  ::chmod(program.c_str(), 0755);
  ApplicationProxy proxy(dir / "proxy.json");
  ASSERT_EQ(proxy.apply({"proxy.test", 3128, "shop", "p@ss", {"intranet.test"}}), std::nullopt);

  ProcessAppLauncher launcher;
  std::optional<std::optional<std::string>> started;
  auto child = launcher.start(program, std::nullopt, [&](std::optional<std::string> error) { started = error; });
  ASSERT_TRUE(testing::spinUntil([&] { return started.has_value() && std::filesystem::exists(seen); }, 20000));
  EXPECT_EQ(*started, std::nullopt);
  EXPECT_EQ(readText(seen), "http://shop:p%40ss@proxy.test:3128/|localhost,127.0.0.1,::1,intranet.test");

  EXPECT_EQ(variable("http_proxy"), before);
  const auto tool = HBProcessHelper::executeCommand("/usr/bin/env", {});
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->find("p%40ss"), std::string::npos);
  EXPECT_EQ(tool->find("proxy.test"), std::string::npos);

  // Switched off: the started programs go direct too.
  ASSERT_EQ(proxy.apply({}), std::nullopt);
  std::filesystem::remove(seen);
  started.reset();
  child = launcher.start(program, std::nullopt, [&](std::optional<std::string> error) { started = error; });
  ASSERT_TRUE(testing::spinUntil([&] { return std::filesystem::exists(seen); }, 20000));
  EXPECT_EQ(readText(seen), "|");
}

// A desktop of its own: the default programs of mimeapps.list in a private configuration folder,
// their .desktop entries in a private data folder, and the system's type database.
class Desktop {
 public:
  Desktop() {
    std::filesystem::create_directories(dir_ / "config");
    std::filesystem::create_directories(dir_ / "data/applications");
    std::filesystem::create_directories(dir_ / "system");
    std::filesystem::create_symlink("/usr/share/mime", dir_ / "system/mime");
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
      env_.push_back(std::make_unique<testing::ScopedEnv>(name, std::nullopt));
    env_.push_back(std::make_unique<testing::ScopedEnv>("XDG_CONFIG_HOME", (dir_ / "config").string()));
    env_.push_back(std::make_unique<testing::ScopedEnv>("XDG_CONFIG_DIRS", (dir_ / "system").string()));
    env_.push_back(std::make_unique<testing::ScopedEnv>("XDG_DATA_HOME", (dir_ / "data").string()));
    env_.push_back(std::make_unique<testing::ScopedEnv>("XDG_DATA_DIRS", (dir_ / "system").string()));
    // The viewer notes its parent and its arguments, then stays until it is ended.
    std::ofstream(viewer()) << "#!/bin/sh\n{ echo \"$PPID\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$0.part\"\n"
                               "mv \"$0.part\" \"$0.seen\"\nexec sleep 300\n";
    ::chmod(viewer().c_str(), 0755);
  }
  std::filesystem::path viewer() const { return dir_ / "viewer"; }
  std::filesystem::path seen() const { return dir_ / "viewer.seen"; }
  void defaults(const std::string& lines) {
    std::ofstream(dir_ / "config/mimeapps.list") << "[Default Applications]\n" << lines;
  }
  void entry(const std::string& name, const std::string& exec) {
    std::ofstream(dir_ / "data/applications" / name)
        << "[Desktop Entry]\nType=Application\nName=Test viewer\nExec=" << exec << "\n";
  }
  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }

 private:
  testing::TempDir dir_;
  std::vector<std::unique_ptr<testing::ScopedEnv>> env_;
};

bool processGone(std::int64_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

// A document opens with the program xdg-mime names, started as the player's own child from its
// entry's Exec line, and ends with its handle (the slide) instead of staying behind.
TEST(ProcessAppLauncher, ADocumentOpensWithTheDesktopsProgramAsOurChildAndEndsWithIt) {
  Desktop desktop;
  desktop.defaults("text/plain=oblanto-viewer.desktop\n");
  desktop.entry("oblanto-viewer.desktop", desktop.viewer().string() + " --title %c %f");
  const auto notes = desktop.file("notes; $(touch x).txt", "notes\n");

  ProcessAppLauncher launcher;
  std::optional<std::optional<std::string>> opened;
  auto viewer = launcher.open(notes, [&](std::optional<std::string> error) { opened = error; });
  ASSERT_TRUE(testing::spinUntil([&] { return opened.has_value() && std::filesystem::exists(desktop.seen()); }, 30000));
  EXPECT_EQ(*opened, std::nullopt);
  EXPECT_EQ(readText(desktop.seen()),
            std::to_string(::getpid()) + "\n[--title]\n[Test viewer]\n[" + notes.string() + "]\n");
  ASSERT_TRUE(viewer->isRunning());
  const std::int64_t pid = viewer->processId();
  EXPECT_GT(pid, 0);
  viewer->forceTerminate();
  EXPECT_TRUE(processGone(pid));
  EXPECT_FALSE(viewer->isRunning());
}

TEST(ProcessAppLauncher, ADocumentWithoutARunnableDefaultIsReported) {
  Desktop desktop;
  // xdg-mime itself passes over entries that are missing or whose program is not installed.
  desktop.defaults("application/pdf=oblanto-missing.desktop\ntext/csv=oblanto-absent-program.desktop\n"
                   "text/html=oblanto-broken.desktop\n");
  desktop.entry("oblanto-absent-program.desktop", "oblanto-no-such-viewer %f");
  desktop.entry("oblanto-broken.desktop", "/bin/true %z");
  struct Case {
    std::string name;
    std::string error;
  };
  const std::vector<Case> cases{
      {"picture.png", "no program opens image/png files on this player"},
      {"paper.pdf", "no program opens application/pdf files on this player"},
      {"table.csv", "no program opens text/csv files on this player"},
      {"page.html", "oblanto-broken.desktop names no command that can be run"},
  };
  ProcessAppLauncher launcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::optional<std::string>> opened;
    auto handle = launcher.open(desktop.file(c.name, "x"), [&](std::optional<std::string> error) { opened = error; });
    ASSERT_TRUE(testing::spinUntil([&] { return opened.has_value(); }, 30000));
    EXPECT_EQ(*opened, c.error);
    EXPECT_FALSE(handle->isRunning());
  }
}

// Ended while the desktop is still asked (the slide went on at once): the program never starts.
TEST(ProcessAppLauncher, ADocumentEndedBeforeItsProgramIsKnownStartsNothing) {
  Desktop desktop;
  desktop.defaults("text/plain=oblanto-viewer.desktop\ntext/markdown=oblanto-other.desktop\n");
  desktop.entry("oblanto-viewer.desktop", desktop.viewer().string() + " %f");
  desktop.entry("oblanto-other.desktop", "/bin/true %f");
  ProcessAppLauncher launcher;
  bool heard = false;
  auto ended = launcher.open(desktop.file("notes.txt", "notes\n"), [&](std::optional<std::string>) { heard = true; });
  ended->forceTerminate();
  // A second document asked after it answers after it.
  std::optional<std::optional<std::string>> opened;
  auto other = launcher.open(desktop.file("notes.md", "# notes\n"), [&](std::optional<std::string> e) { opened = e; });
  ASSERT_TRUE(testing::spinUntil([&] { return opened.has_value(); }, 30000));
  EXPECT_EQ(*opened, std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_FALSE(heard);
  EXPECT_FALSE(ended->isRunning());
}

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
