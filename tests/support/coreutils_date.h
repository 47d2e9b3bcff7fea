#pragma once

// What coreutils' date, an implementation of the zone rules of its own, makes of a local time.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/model/clock.h"
#include "support/command_output.h"

namespace oblanto::testing {

// The moment of `local` ("2025-03-30 02:30") in `zone` ("Europe/Berlin").
inline TimePoint byDate(const std::string& zone, const std::string& local) {
  const std::string command = "TZ=" + zone + " date -d '" + local + "' +%s";
  const std::string out = commandOutput(command);
  long long seconds = 0;
  try {
    seconds = std::stoll(out);
  } catch (const std::exception&) {
    ADD_FAILURE() << command << " printed " << out;
  }
  return TimePoint(std::chrono::seconds(seconds));
}

}  // namespace oblanto::testing
