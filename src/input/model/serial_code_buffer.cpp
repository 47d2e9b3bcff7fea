/*
 * Gathers chunks in pending_ and cuts codes out at line ends. feed() first skips what is left of
 * an overlong line, then returns the last valid line and keeps the unfinished tail. takePending()
 * hands out that tail when no line end follows.
 */
#include "input/model/serial_code_buffer.h"

#include <vector>

#include "base/logging/log.h"
#include "base/text.h"

namespace oblanto {

std::optional<std::string> SerialCodeBuffer::feed(std::string_view chunk) {
  pending_.append(chunk);
  if (discarding_) {
    // The rest of an overlong line is no code either.
    const std::size_t end = pending_.find_first_of("\r\n");
    if (end == std::string::npos) {
      pending_.clear();
      return std::nullopt;
    }
    pending_.erase(0, end + 1);
    discarding_ = false;
  }
  // Everything before the last line end is complete: "12\r34\r5" yields the lines "12" and "34"
  // and leaves "5" waiting.
  const std::size_t lastEnd = pending_.find_last_of("\r\n");
  if (lastEnd == std::string::npos) {
    if (pending_.size() > kMaxCodeBytes) {
      LOG_WARNING("Serial Input dropped {} bytes without a line end", pending_.size());
      pending_.clear();
      discarding_ = true;
    }
    return std::nullopt;
  }
  const std::string lines = pending_.substr(0, lastEnd);
  pending_.erase(0, lastEnd + 1);
  if (pending_.size() > kMaxCodeBytes) {
    pending_.clear();
    discarding_ = true;
  }
  // CR LF is a line end and an empty line; empty lines are no codes.
  std::optional<std::string> code;
  std::size_t from = 0;
  while (from <= lines.size()) {
    std::size_t end = lines.find_first_of("\r\n", from);
    if (end == std::string::npos) end = lines.size();
    std::string_view piece(lines.data() + from, end - from);
    // An empty or invalid line leaves an earlier good one standing, so "12\r\r" still gives "12".
    if (!piece.empty() && isValidUtf8(piece) && piece.size() <= kMaxCodeBytes) code = std::string(piece);
    from = end + 1;
  }
  return code;
}

std::optional<std::string> SerialCodeBuffer::takePending() {
  // A quiet line also ends the skipping, so the next chunk starts a new code.
  discarding_ = false;
  std::string text;
  text.swap(pending_);
  if (text.empty() || !isValidUtf8(text)) return std::nullopt;
  return text;
}

SerialParity serialParityFromSetting(const std::string& text) {
  if (text == "O") return SerialParity::odd;
  if (text == "E") return SerialParity::even;
  return SerialParity::none;
}

}  // namespace oblanto
