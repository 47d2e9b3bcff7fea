// A test that hangs is killed by the test runner with nothing to show where it stood. Shortly before
// its time-out (OBLANTO_TEST_TIMEOUT, set for every test), every thread's stack is printed by gdb
// and the test ends, so that a hang on a loaded machine can be told from a slow run.
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace {

void printStacks() {
  const std::string pid = std::to_string(getpid());
  const char* argv[] = {"gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "thread apply all bt 40", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);  // gdb's answer goes to the log
  pid_t gdb = -1;
  if (posix_spawnp(&gdb, "gdb", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
    int status = 0;
    waitpid(gdb, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

const bool armed = [] {
  const char* timeout = std::getenv("OBLANTO_TEST_TIMEOUT");
  if (timeout == nullptr) return false;
  const int seconds = std::atoi(timeout);
  if (seconds <= 30) return false;
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);  // lets gdb attach where ptrace is restricted
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds - 20));
    std::fprintf(stderr, "\n*** the test still runs %d s before its time-out; its threads:\n", 20);
    std::fflush(stderr);
    printStacks();
    std::fflush(stderr);
    _exit(124);
  }).detach();
  return true;
}();

}  // namespace
