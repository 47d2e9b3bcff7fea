// A program on the player's logger that returns from main while other threads still log: a
// thread nobody joins writes lines without a pause, another writes errors, which wait until they
// are written. It logs a last line of its own just before the return. Argument: the log folder.

#include <spdlog/sinks/null_sink.h>

#include <atomic>
#include <thread>

#include "base/logging/log.h"
#include "base/logging/logging_setup.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  oblanto::LoggingOptions options;
  options.folder = argv[1];
  options.console = std::make_shared<spdlog::sinks::null_sink_mt>();
  oblanto::configureLogging(options);
  static std::atomic<long> lines{0};
  std::thread([] {
    for (;;) {
      LOG_INFO("line {}", lines.load());
      ++lines;
    }
  }).detach();
  std::thread([] {
    for (long n = 0;; ++n) LOG_ERROR("error {}", n);
  }).detach();
  while (lines.load() < 2000) std::this_thread::yield();
  LOG_INFO("the last line before the end");
  return 0;
}
