// The application component against real programs under a private X server with openbox: xclock,
// watched through wmctrl and xdotool, and a recording script; the player's window is a recording
// keeper.
#include <signal.h>

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/logging/cloud_log.h"
#include "base/settings/settings.h"
#include "media/application/application_view_model.h"
#include "platform/launcher/app_launcher.h"
#include "platform/window_keeper.h"
#include "support/component_fixture.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Upper bound for waits on real programs and windows; the waits end as soon as their condition
// holds, so a quick machine does not pay for it.
constexpr int kWaitMs = 30000;

// Turns each keeper call into a line of text, so that a test can compare both the calls and their
// order with one ElementsAre.
class RecordingKeeper final : public WindowKeeper {
 public:
  void stopKeepInFront() override { calls.push_back("stop keeper"); }
  void startKeepInFront() override { calls.push_back("start keeper"); }
  void letOthersInFront(bool lower) override {
    calls.push_back(lower ? "others in front, lowered" : "others in front");
  }
  void activatePlayer() override { calls.push_back("activate player"); }
  std::vector<std::string> calls;
};

// Runs a tool and returns what it printed. A tool that cannot start or takes longer than 20
// seconds gives an empty string, which the callers read as "no window"; the exit code is not
// looked at.
std::string output(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(20000)) return {};
  return p.readAllStandardOutput().toStdString();
}

// The window manager's windows of a process, as `wmctrl -l -p` lists them.
std::vector<std::string> windowsOf(std::int64_t pid) {
  std::vector<std::string> ids;
  std::istringstream lines(output("wmctrl", {"-l", "-p"}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, desktop;
    std::int64_t owner = 0;
    // A line such as "0x01e00003 0 4711 host title" gives the window id, the desktop and the
    // process id; a line that does not fit this pattern is passed over.
    if (fields >> id >> desktop >> owner && owner == pid) ids.push_back(id);
  }
  return ids;
}

bool xdotoolFinds(std::int64_t pid) {
  // The tool prints the ids of matching visible windows, so any output at all means that one was
  // found.
  return !output("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)}).empty();
}

// The process of the window on top of all others (xclock takes no focus: being in front is its
// place in the window manager's stacking order).
std::int64_t topWindowPid() {
  const std::string stacking = output("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
  // The property lists the windows from bottom to top, so the last id in the text is the window in
  // front.
  const auto last = stacking.rfind("0x");
  if (last == std::string::npos) return 0;
  // Base 16 accepts the 0x prefix, and the conversion stops at the line end after the id.
  const std::uint64_t top = std::stoull(stacking.substr(last), nullptr, 16);
  std::istringstream lines(output("wmctrl", {"-l", "-p"}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, desktop;
    std::int64_t owner = 0;
    // Compared as numbers, since the two tools pad differently: xprop writes 0x1e00003 where
    // wmctrl writes 0x01e00003.
    if (fields >> id >> desktop >> owner && std::stoull(id, nullptr, 16) == top) return owner;
  }
  // No process has the id 0, so a comparison with a real one fails and the caller keeps waiting.
  return 0;
}

// A process that has ended but has not been waited for still has its entry under /proc, so this
// asks for more than the end of the program: it must have been reaped too.
bool processGone(std::int64_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

// A folder for the test's own programs that the launch rules accept wherever the checkout lies:
// they refuse the temporary folders, where a clone or its build tree may well be.
fs::path launchableFolder() {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  return fs::path(cache.toStdString()) / "oblanto-tests" / "launch-programs";
}

// Gives every test an allow list that holds xclock alone, a recording keeper and a handler that
// collects the cloud log reports. The list and the handler live outside the fixture, so the
// destructor resets both.
class ApplicationComponent : public testing::ComponentFixture {
 protected:
  // The random number gives each fixture its own folder, so test runs going on side by side do not
  // overwrite or delete each other's programs.
  ApplicationComponent() : programs_(launchableFolder() / std::to_string(QRandomGenerator::global()->generate())) {
    fs::create_directories(programs_);
    settings::allowedApplications.set({"/usr/bin/xclock"});
    ComponentServices::of(*control_).windowKeeper = &keeper_;
    setCloudLogHandler([this](CloudLogReport report) {
      std::lock_guard lock(mutex_);
      reports_.push_back(report.message);
    });
  }
  ~ApplicationComponent() override {
    // The handler captures this and writes to reports_, so it has to be gone before the members
    // are destroyed.
    setCloudLogHandler(nullptr);
    settings::allowedApplications.set({});
    // With an error code remove_all reports a failure instead of throwing, which would end the
    // process from within a destructor.
    std::error_code ec;
    fs::remove_all(programs_, ec);
  }

  // Leaving hide unset counts as hiding the player: the tests then see "stop keeper" on play,
  // while an explicit false leaves the keeper running.
  std::shared_ptr<ContentType> content(const std::string& path, std::optional<std::string> arguments = std::nullopt,
                                       std::optional<bool> hide = std::nullopt) {
    auto c = testing::element("app", ComponentType::application);
    c->data->setLaunchPath(path);
    c->data->setLaunchArgs(std::move(arguments));
    c->data->hide_mediabrowser = hide;
    return c;
  }
  // Without a media folder the caller gets the factory's own model, its ownership moved into the
  // shared pointer. With one, a second model is built from the path, arguments and hide flag that
  // the factory worked out, and the first is destroyed on return.
  std::shared_ptr<ApplicationViewModel> app(std::shared_ptr<ContentType> c,
                                            std::optional<fs::path> mediaFolder = std::nullopt) {
    const ContentRef ref = testing::refOf(*c);
    auto made = factory_.make(c, ref, *control_, nullptr);
    auto* model = dynamic_cast<ApplicationViewModel*>(made.get());
    EXPECT_NE(model, nullptr) << "the factory made no application model";
    if (!mediaFolder) return std::shared_ptr<ApplicationViewModel>(static_cast<ApplicationViewModel*>(made.release()));
    return std::make_shared<ApplicationViewModel>(c, ref, *control_, model->launchPath(), model->launchArguments(),
                                                  model->hidePlayer(), mediaFolder);
  }
  // A copy of a program at `path`, executable.
  fs::path copyProgram(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // Adds the owner's rights and leaves the other permission bits as they were copied.
    fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
    return to;
  }
  fs::path script(const std::string& name, const std::string& body) {
    const fs::path path = programs_ / name;
    // The stream is a temporary, closed at the end of this statement. A file still open for
    // writing could not be executed.
    std::ofstream(path) << body;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    allow(path);
    return path;
  }
  // Extends the list instead of replacing it, so xclock and earlier entries stay allowed.
  static void allow(const fs::path& path) {
    auto listed = settings::allowedApplications.get();
    listed.push_back(path.string());
    settings::allowedApplications.set(listed);
  }
  // The program may come up some time after play(), so this spins the event loop until the model
  // has a running one. It returns 0 when the wait runs out, which the callers check for.
  std::int64_t runningPid(ApplicationViewModel& m) {
    if (!testing::spinUntil([&] { return m.app() && m.app()->isRunning(); }, kWaitMs)) return 0;
    return m.app()->processId();
  }
  // Returns a copy made under the lock, so the caller can walk through it while the handler adds
  // more.
  std::vector<std::string> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  // The condition is never true, so the event loop runs for the full half second. Used before
  // checking that something did not happen, where there is nothing to wait for.
  void settle() {
    testing::spinUntil([] { return false; }, 500);
  }

  fs::path programs_;
  RecordingKeeper keeper_;
  std::mutex mutex_;
  std::vector<std::string> reports_;
};

TEST_F(ApplicationComponent, XclockComesInFrontWithTheComponentAndGoesWithIt) {
  auto m = app(content("/usr/bin/xclock"));
  m->play();
  const std::int64_t pid = runningPid(*m);
  ASSERT_GT(pid, 0) << "xclock did not start";
  EXPECT_TRUE(testing::spinUntil([&] { return !windowsOf(pid).empty(); }, kWaitMs)) << "no xclock window";
  EXPECT_TRUE(xdotoolFinds(pid));
  EXPECT_TRUE(testing::spinUntil([&] { return topWindowPid() == pid; }, kWaitMs)) << "xclock is not in front";
  EXPECT_THAT(keeper_.calls, ElementsAre("stop keeper", "others in front, lowered"));

  m->stop();
  EXPECT_TRUE(testing::spinUntil([&] { return windowsOf(pid).empty(); }, kWaitMs)) << "the window stayed";
  EXPECT_FALSE(xdotoolFinds(pid));
  EXPECT_TRUE(processGone(pid));
  // The list is not cleared in between: the first two entries are from play(), the last two from
  // stop().
  EXPECT_THAT(keeper_.calls, ElementsAre("stop keeper", "others in front, lowered", "start keeper", "activate player"));
  EXPECT_TRUE(reports().empty());
}

TEST_F(ApplicationComponent, ASecondPlayRaisesTheRunningProgramInsteadOfStartingAnother) {
  auto m = app(content("/usr/bin/xclock"));
  m->play();
  const std::int64_t pid = runningPid(*m);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(testing::spinUntil([&] { return topWindowPid() == pid; }, kWaitMs));

  // Another program takes the front.
  QProcess other;
  // The same program, but not started by the component: raising and stopping must go by process,
  // not by program name.
  other.start("xclock", {"-name", "other-clock"});
  ASSERT_TRUE(other.waitForStarted(kWaitMs));
  ASSERT_TRUE(testing::spinUntil([&] { return !windowsOf(other.processId()).empty(); }, kWaitMs));
  // With -i the argument is a window id instead of a title, and -a activates that window, which
  // raises it.
  output("wmctrl", {"-i", "-a", QString::fromStdString(windowsOf(other.processId()).front())});
  ASSERT_TRUE(testing::spinUntil([&] { return topWindowPid() == other.processId(); }, kWaitMs));

  m->play();
  EXPECT_TRUE(testing::spinUntil([&] { return topWindowPid() == pid; }, kWaitMs)) << "not raised again";
  EXPECT_EQ(m->app()->processId(), pid) << "a second xclock was started";
  EXPECT_EQ(windowsOf(pid).size(), 1u);

  m->stop();
  EXPECT_TRUE(testing::spinUntil([&] { return processGone(pid); }, kWaitMs));
  // Only the process the component started ends.
  EXPECT_EQ(other.state(), QProcess::Running);
  other.kill();
  other.waitForFinished(kWaitMs);
}

TEST_F(ApplicationComponent, TwoWordsReachTheProgramAsOneArgumentAndAShownPlayerKeepsItsKeeper) {
  // The script records its argument count and then each argument in brackets. The final exec
  // replaces the shell with sleep, so the process id the model knows stays that of the running
  // program and no child is left behind.
  const fs::path probe = script("record-arguments",
                                // Written aside and moved into place, so the test never reads half of it.
                                "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$0.part\"\n"
                                "mv \"$0.part\" \"$0.args\"\n"
                                "exec sleep 300\n");
  auto m = app(content(probe.string(), "two words", false));
  m->play();
  const std::int64_t pid = runningPid(*m);
  ASSERT_GT(pid, 0);
  const fs::path recorded = probe.string() + ".args";
  ASSERT_TRUE(testing::spinUntil([&] { return fs::exists(recorded) && fs::file_size(recorded) > 0; }, kWaitMs));
  std::ifstream in(recorded);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Split at the blank, the record would read 2, [two], [words].
  EXPECT_EQ(text, "1\n[two words]\n");
  // hide_mediabrowser false: the player keeps pulling itself to the front.
  EXPECT_THAT(keeper_.calls, ElementsAre("others in front"));

  m->stop();
  EXPECT_TRUE(processGone(pid));
  // The keeper was not stopped on play, yet stop() starts it and activates the player here too,
  // because a program had been opened.
  EXPECT_THAT(keeper_.calls, ElementsAre("others in front", "start keeper", "activate player"));
}

TEST_F(ApplicationComponent, WhatContentBroughtOrTheListLeavesOutDoesNotStart) {
  const fs::path inMedia = copyProgram("/usr/bin/xclock", dir_.path() / "group/media/xclock");
  const fs::path mediaOutside = programs_ / "media";
  // This folder is refused just because the case passes it as the media folder; the copy next to
  // it in programs_ starts once it is listed.
  const fs::path inOwnMedia = copyProgram("/usr/bin/xclock", mediaOutside / "xclock");
  testing::TempDir temporary;
  const fs::path inTemp = copyProgram("/usr/bin/xclock", temporary.path() / "xclock");
  // The link's target is an allowed program, but the link itself lies among the content.
  const fs::path link = dir_.path() / "group/media/clock-link";
  fs::create_symlink("/usr/bin/xclock", link);
  // Nothing is wrong with the place of this copy, so its three cases fail on the list alone: an
  // empty list, one naming another xclock, and one naming the folder instead of the file.
  const fs::path outside = copyProgram("/usr/bin/xclock", programs_ / "xclock");

  struct Case {
    fs::path path;
    std::vector<std::string> allowed;
    std::optional<fs::path> mediaFolder;
  };
  // What content brought is refused also when the list names it.
  const std::vector<Case> cases{
      {inMedia, {inMedia.string()}, std::nullopt},
      {inOwnMedia, {inOwnMedia.string()}, mediaOutside},
      {inTemp, {inTemp.string()}, std::nullopt},
      {link, {link.string()}, std::nullopt},
      {outside, {}, std::nullopt},
      {outside, {"/usr/bin/xclock"}, std::nullopt},
      {outside, {programs_.string()}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    settings::allowedApplications.set(c.allowed);
    // Reports and keeper calls gather in the fixture, so they are emptied to judge each case by
    // itself.
    reports_.clear();
    keeper_.calls.clear();
    testing::LogLines lines;
    auto m = app(content(c.path.string()), c.mediaFolder);
    m->play();
    settle();
    EXPECT_EQ(m->app(), nullptr);
    EXPECT_THAT(reports(), ElementsAre(ApplicationViewModel::refusedText(c.path.string())));
    // The shop's log says why.
    EXPECT_EQ(lines.count("warning application component app: " + c.path.string() + " is not opened: "), 1)
        << lines.text();
    // The player stays in front; only the hidden player's keeper waited.
    EXPECT_THAT(keeper_.calls, ElementsAre("stop keeper"));
    m->stop();
    // No "activate player" here: that follows on stop() when a program had been opened.
    EXPECT_THAT(keeper_.calls, ElementsAre("stop keeper", "start keeper"));
  }

  // Listed: it starts.
  settings::allowedApplications.set({"/usr/bin/xclock", outside.string()});
  // The same copy that was refused three times above, now listed by its own path.
  reports_.clear();
  auto listed = app(content(outside.string()));
  listed->play();
  const std::int64_t pid = runningPid(*listed);
  EXPECT_GT(pid, 0);
  listed->stop();
  EXPECT_TRUE(reports().empty());
}

TEST_F(ApplicationComponent, AMissingFileOpensNothingAndTellsOnlyTheLocalLog) {
  testing::LogLines lines;
  // The path is not on the allow list either, yet the log line expected below names the missing
  // file as the reason, not the list.
  const std::string missing = (programs_ / "no-such-program").string();
  auto m = app(content(missing));
  m->play();
  settle();
  EXPECT_EQ(m->app(), nullptr);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(lines.count("warning application component app: " + missing +
                        " is not opened: there is no such file on this player"),
            1)
      << lines.text();
  m->stop();
  // Without a program only the keeper starts again.
  EXPECT_THAT(keeper_.calls, ElementsAre("stop keeper", "start keeper"));
}

TEST_F(ApplicationComponent, AProgramThatCannotRunIsReportedAndTheSlideGoesOn) {
  // Executable and listed, so the launch rules let it pass and the failure comes from starting it.
  const fs::path broken = script("not-a-program", "these bytes are no program\n");
  auto m = app(content(broken.string()));
  m->play();
  ASSERT_TRUE(testing::spinUntil([&] { return !reports().empty(); }, kWaitMs)) << "no report";
  const std::string url = "file://" + broken.string();
  // Tests for a prefix: rfind from position 0 matches at the start or not at all. The reason is
  // left empty in the expected text, so whatever the system gives as reason may follow.
  EXPECT_EQ(reports().front().rfind(ApplicationViewModel::errorText(url, ""), 0), 0u) << reports().front();
  EXPECT_EQ(m->app(), nullptr);
  m->stop();
  // Unlike a missing file or a refused one, a failed start still ends with the player being
  // activated, although app() is null.
  EXPECT_EQ(keeper_.calls.back(), "activate player");
}

// A launcher that only records what it is asked, and what is asked of the programs it hands out.
class RecordingLauncher final : public AppLauncher {
 public:
  // Holds a reference to its launcher and writes to its calls, so the launcher has to outlive the
  // programs it hands out.
  class Program final : public LaunchedProgram {
   public:
    Program(RecordingLauncher& launcher, std::string name) : launcher_(launcher), name_(std::move(name)) {}
    bool isRunning() const override { return running_; }
    std::int64_t processId() const override { return 0; }
    void forceTerminate() override {
      // Records the end of a running program once; a repeated call adds nothing, so the expected
      // list holds a single "end" for each.
      if (running_) launcher_.calls.push_back("end " + name_);
      running_ = false;
    }

   private:
    RecordingLauncher& launcher_;
    std::string name_;
    bool running_ = true;
  };

  // Never calls the Done callback, so the program counts as running until forceTerminate().
  std::unique_ptr<LaunchedProgram> start(const fs::path& program, const std::optional<std::string>&, Done) override {
    calls.push_back("start " + program.string());
    return std::make_unique<Program>(*this, program.string());
  }
  std::unique_ptr<LaunchedProgram> open(const fs::path& file, Done done) override {
    calls.push_back("open " + file.string());
    // Reports success before the program object is returned, so the model has to cope with a
    // callback that comes while it holds no program yet.
    done(std::nullopt);
    return std::make_unique<Program>(*this, file.string());
  }
  bool raiseWindowsOf(const LaunchedProgram&) override { return false; }
  bool hasFocusControl() const override { return true; }
  std::vector<std::string> calls;
};

TEST_F(ApplicationComponent, AFileThatIsNoProgramOpensWithTheDesktopDefault) {
  auto launcher = std::make_shared<RecordingLauncher>();
  ComponentServices::of(*control_).appLauncher = launcher;
  const fs::path page = programs_ / "notes.txt";
  std::ofstream(page) << "notes\n";
  allow(page);
  // Listing the folder is needed for opening the folder itself, which is one of the cases;
  // script() lists the tool on its own.
  allow(programs_);
  const fs::path program = script("tool", "#!/bin/sh\nexit 0\n");
  // The text file has no execute permission and is opened. A folder usually carries execute bits
  // as well, but it is no file to run and must be opened too. The script is started, with "x" as
  // its argument.
  for (const auto& [path, argument] : std::vector<std::pair<fs::path, std::optional<std::string>>>{
           {page, std::nullopt}, {programs_, std::nullopt}, {program, "x"}}) {
    auto m = app(content(path.string(), argument));
    m->play();
    // The opened document ends with its component, as a program does.
    m->stop();
  }
  EXPECT_THAT(launcher->calls,
              ElementsAre("open " + page.string(), "end " + page.string(), "open " + programs_.string(),
                          "end " + programs_.string(), "start " + program.string(), "end " + program.string()));
}

}  // namespace
}  // namespace oblanto
