// Reads a password line from standard input and runs argv[1] with the remaining arguments
// through the privileged run; prints "done" or the error. Every log level goes to standard error.
// OBLANTO_PROBE_LIMIT_MS, when set, is the run's time limit; with OBLANTO_PROBE_WITH_INPUT=1 the
// rest of standard input is the tool's input.
#include <spdlog/sinks/stdout_sinks.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "base/logging/log.h"
#include "base/logging/log_center.h"
#include "base/model/log_level.h"
#include "platform/process/hb_process_helper.h"

int main(int argc, char** argv) {
  using namespace oblanto;
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  sink->set_pattern("%l %v");
  LogCenter::shared().addSink(sink, kAllLogLevels);
  std::string password;
  std::getline(std::cin, password);
  if (argc < 2) return 2;
  HBProcessHelper::Arguments arguments(argv + 2, argv + argc);
  try {
    const char* limit = std::getenv("OBLANTO_PROBE_LIMIT_MS");
    const auto ms = limit && *limit ? std::chrono::milliseconds(std::atoll(limit)) : HBProcessHelper::kTimeLimit;
    const char* withInput = std::getenv("OBLANTO_PROBE_WITH_INPUT");
    if (withInput && std::string(withInput) == "1") {
      const std::string input(std::istreambuf_iterator<char>(std::cin), {});
      HBProcessHelper::executePrivileged(password, argv[1], arguments, input, ms);
    } else {
      HBProcessHelper::executePrivileged(password, argv[1], arguments, ms);
    }
    std::cout << "done" << std::endl;
  } catch (const CommandError& error) {
    std::cout << "error: " << error.what() << std::endl;
  }
  log::flush();
  return 0;
}
