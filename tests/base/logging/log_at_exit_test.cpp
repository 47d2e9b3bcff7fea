#include <gtest/gtest.h>

#include <spdlog/sinks/null_sink.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/logging/log.h"
#include "base/logging/logging_setup.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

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
  int status = 0;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the program did not end within 60 s";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace oblanto
