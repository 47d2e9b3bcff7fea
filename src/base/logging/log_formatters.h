#pragma once

#include <spdlog/formatter.h>

namespace oblanto {

// spdlog formatters that write the player's two line formats (see log_line_format.h).
class FileLogFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;
};

class ConsoleLogFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;
};

// Our flags travel through spdlog as its levels and back.
spdlog::level::level_enum toSpdlogLevel(int flag);
int toLogFlag(spdlog::level::level_enum level);

}  // namespace oblanto
