#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>

#include "base/logging/log.h"
#include "base/logging/log_center.h"
#include "base/model/log_level.h"

namespace oblanto::testing {

// Collects the local log lines (the message text alone, one a line) written while it lives.
class LogLines {
 public:
  LogLines() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)) {
    sink_->set_pattern("%l %v");
    LogCenter::shared().addSink(sink_, kAllLogLevels);
  }
  ~LogLines() { LogCenter::shared().removeSink(sink_); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  // Every line so far, each "<level> <message>" (level as spdlog names it: error, warning, info ...).
  std::string text() {
    log::flush();
    return text_.str();
  }
  int count(const std::string& needle) {
    const std::string all = text();
    int n = 0;
    for (auto pos = all.find(needle); pos != std::string::npos; pos = all.find(needle, pos + 1)) ++n;
    return n;
  }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace oblanto::testing
