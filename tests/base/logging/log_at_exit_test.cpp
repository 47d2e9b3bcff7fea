#include <gtest/gtest.h>

#include <spdlog/sinks/null_sink.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/log.h"
#include "base/logging/logging_setup.h"
#include "support/temp_dir.h"

extern char** environ;

namespace oblanto {
namespace {

// The child's end as waitpid tells it; a child still running after 60 s is killed and fails.
::testing::AssertionResult endedWithStatusZero(pid_t child) {
  int status = 0;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return ::testing::AssertionFailure() << "the program did not end within 60 s";
  }
  if (WIFSIGNALED(status)) return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "ended with status " << WEXITSTATUS(status);
  return ::testing::AssertionSuccess();
}

std::string logTextIn(const std::filesystem::path& folder) {
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    std::ostringstream read;
    read << in.rdbuf();
    text += read.str();
  }
  return text;
}

// A program ends while the log writer still writes lines that a thread nobody joins keeps logging:
// the static objects that the writer uses go while it runs, and reaching one of them after it was
// destroyed ended the program with "pure virtual method called" (status 134). The child is a
// fresh process in which nothing has logged yet, so that it makes its statics in the order a
// program does.
TEST(LogAtExit, AProgramThatEndsWhileLinesAreWrittenEndsCleanly) {
  testing::TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LoggingOptions options;
    options.folder = dir.path() / "logs";
    options.console = std::make_shared<spdlog::sinks::null_sink_mt>();
    configureLogging(options);
    static std::atomic<long> lines{0};
    std::thread([] {
      for (;;) {
        LOG_INFO("line {}", lines.load());
        ++lines;
      }
    }).detach();
    while (lines.load() < 2000) std::this_thread::yield();
    std::exit(0);  // runs the static destructors, as a return from main does
  }
  EXPECT_TRUE(endedWithStatusZero(child));
}

// The same end by a return from main, in a program of its own, with the C library checking the
// heap and filling freed memory: the date library's zone database, which every line's time is
// formatted with, is destroyed at exit too. Each run ends cleanly and has written the line logged
// just before the return.
TEST(LogAtExit, AProgramThatReturnsFromMainWhileThreadsLogEndsCleanlyWithItsLastLineWritten) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
  environment.emplace_back("LD_PRELOAD=libc_malloc_debug.so.0");
  environment.emplace_back("MALLOC_CHECK_=3");
  environment.emplace_back("MALLOC_PERTURB_=165");
  std::vector<char*> envp;
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    testing::TempDir dir;
    std::string program = OBLANTO_LOG_AT_EXIT_PROGRAM;
    std::string folder = (dir.path() / "logs").string();
    std::vector<char*> argv{program.data(), folder.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    ASSERT_TRUE(endedWithStatusZero(child));
    EXPECT_NE(logTextIn(folder).find("the last line before the end"), std::string::npos);
  }
}

}  // namespace
}  // namespace oblanto
