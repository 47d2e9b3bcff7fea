#include "groups/model/message_framer.h"

namespace oblanto {

std::vector<std::string> MessageFramer::append(std::string_view bytes) {
  std::vector<std::string> messages;
  if (overflowed_) return messages;
  // Only the new bytes and the one before them can hold a new separator: no rescan of the buffer.
  std::size_t searchFrom = buffer_.empty() ? 0 : buffer_.size() - 1;
  buffer_.append(bytes);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = buffer_.find("\r\n", searchFrom);
    if (end == std::string::npos) break;
    if (end > start && start == 0 && end >= kMoveFrom) {
      // A large message leaves in the buffer itself, and the few bytes after it are copied instead:
      // a picture sent inline is never held twice.
      std::string rest = buffer_.substr(end + 2);
      buffer_.resize(end);
      messages.push_back(std::move(buffer_));
      buffer_ = std::move(rest);
      searchFrom = 0;
      continue;
    }
    if (end > start) messages.emplace_back(buffer_, start, end - start);
    start = end + 2;
    searchFrom = start;
  }
  buffer_.erase(0, start);
  // What a large message left behind is given back.
  if (buffer_.capacity() > kMoveFrom && buffer_.size() < buffer_.capacity() / 4) buffer_.shrink_to_fit();
  if (buffer_.size() > limit_) {
    overflowed_ = true;
    buffer_.clear();
    buffer_.shrink_to_fit();
  }
  return messages;
}

}  // namespace oblanto
