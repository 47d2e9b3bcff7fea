#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/instance_lock.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::TempDir;

// A child process, ended with SIGKILL (and reaped) when the test is done with it.
struct Child {
  pid_t pid = -1;
  ~Child() { kill(); }
  void kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
  }
};

// Forks a child that runs `step`, then tells the parent through a pipe and waits to be killed.
// Returns once the child has run the step (bounded: 30 s).
template <class Step>
void forkAndHold(Child& child, Step step) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  child.pid = ::fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    ::close(ready[0]);
    const char ok = step() ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  pollfd wait{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&wait, 1, 30000), 1) << "the child did not get to its step";
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, 'y');
}

TEST(InstanceLock, AnyFileNobodyHoldsIsTakenOver) {
  // What a killed player may leave: nothing, an empty file, half a line, garbage, an old pid.
  const std::pair<const char*, std::string> leftovers[] = {
      {"no file", ""}, {"empty", ""}, {"half written", "41"}, {"garbage", std::string("\xff\x00\xfe lock?", 9)},
      {"a dead pid", "999999\noblanto\nsomehost\n"}};
  for (const auto& [what, content] : leftovers) {
    SCOPED_TRACE(what);
    TempDir dir;
    const auto file = dir / "oblanto.lock";
    if (std::string(what) != "no file") std::ofstream(file, std::ios::binary) << content;
    InstanceLock lock(file);
    EXPECT_TRUE(lock.tryLock());
    EXPECT_TRUE(lock.error().empty());
  }
}

// Something other than a regular file in the lock file's place locks nothing: the player does not
// start and says why, at once (a FIFO nothing writes is not waited on).
TEST(InstanceLock, AnythingButARegularFileIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path&);
    const char* error;
  };
  const Case cases[] = {
      {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
       "cannot open the lock file: it is a folder"},
      {"a FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "the lock file is not a regular file"},
      {"a link to /dev/zero", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "the lock file is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "oblanto.lock";
    c.make(file);
    InstanceLock lock(file);
    EXPECT_FALSE(lock.tryLock());
    EXPECT_EQ(lock.error(), c.error);
  }
}

TEST(InstanceLock, AHeldLockRefusesASecondPlayerAndNamesItsHolder) {
  TempDir dir;
  const auto file = dir / "oblanto.lock";
  Child child;
  forkAndHold(child, [&] { return (new InstanceLock(file))->tryLock(); });

  InstanceLock second(file);
  EXPECT_FALSE(second.tryLock());
  EXPECT_TRUE(second.error().empty());
  EXPECT_EQ(second.holder().rfind("process " + std::to_string(child.pid), 0), 0u) << second.holder();

  // However the holder ends, the lock is free afterwards.
  child.kill();
  EXPECT_TRUE(second.tryLock());
}

TEST(InstanceLock, APlayerKilledBetweenCreatingAndWritingTheFileLeavesNoLock) {
  // The old lock wrote its holder into the file after creating it: a kill in between left an
  // empty file that kept every later start out.
  TempDir dir;
  const auto file = dir / "oblanto.lock";
  Child child;
  forkAndHold(child, [&] { return ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644) >= 0; });
  child.kill();
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  InstanceLock lock(file);
  EXPECT_TRUE(lock.tryLock());
}

TEST(InstanceLock, ProgramsThePlayerStartsDoNotKeepTheLock) {
  TempDir dir;
  const auto file = dir / "oblanto.lock";
  const auto toolPid = dir / "tool.pid";
  Child child;
  // The child takes the lock, then starts a long-lived program, as the player runs its tools.
  forkAndHold(child, [&] {
    if (!(new InstanceLock(file))->tryLock()) return false;
    // Until its exec the forked tool shares every descriptor; the step waits for the exec (the
    // close-on-exec pipe closes), however slowly a loaded machine gets there (bounded: 30 s).
    int execed[2];
    if (::pipe2(execed, O_CLOEXEC) != 0) return false;
    const pid_t tool = ::fork();
    if (tool == 0) {
      ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(execed[1]);
    pollfd wait{execed[0], POLLIN, 0};
    const bool started = ::poll(&wait, 1, 30000) == 1;
    ::close(execed[0]);
    std::ofstream(toolPid) << tool;
    return tool > 0 && started;
  });
  child.kill();  // the player goes; its tool runs on
  InstanceLock lock(file);
  EXPECT_TRUE(lock.tryLock());
  pid_t tool = 0;
  std::ifstream(toolPid) >> tool;
  if (tool > 0) ::kill(tool, SIGKILL);
}

TEST(InstanceLock, AFileThatCannotBeOpenedSaysWhy) {
  TempDir dir;
  std::filesystem::create_directories(dir / "oblanto.lock");  // a folder in the way
  InstanceLock lock(dir / "oblanto.lock");
  EXPECT_FALSE(lock.tryLock());
  EXPECT_NE(lock.error().find("cannot open the lock file"), std::string::npos) << lock.error();
}

}  // namespace
}  // namespace oblanto
