#pragma once

// The framing of the JSON messages between players: each message is followed by CR LF. Bytes
// after the last CR LF are kept for the next read, so a message the network cut into pieces, or a
// CR and its LF in two reads, come out whole; empty pieces between separators are left out.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

class MessageFramer {
 public:
  // The default bound holds a large inline picture or film in base64.
  static constexpr std::size_t kDefaultLimit = std::size_t{64} << 20;

  explicit MessageFramer(std::size_t limit = kDefaultLimit) : limit_(limit) {}

  // Appends the bytes and returns the messages they complete, in order. Once the unfinished
  // message would pass the bound, nothing more is returned and overflowed() is true.
  std::vector<std::string> append(std::string_view bytes);

  bool overflowed() const { return overflowed_; }
  // Bytes of the message not finished yet.
  std::size_t pending() const { return buffer_.size(); }
  bool empty() const { return buffer_.empty(); }

 private:
  // Messages from this size on move out of the buffer instead of being copied.
  static constexpr std::size_t kMoveFrom = std::size_t{1} << 16;

  std::size_t limit_;
  std::string buffer_;
  bool overflowed_ = false;
};

}  // namespace oblanto
