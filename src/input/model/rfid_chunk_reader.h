#pragma once

// Turns the text chunks an RFID reader sends into tag codes. A reader either sends STX, the code
// and ETX, or ends each code with CR LF; the serial line may cut either form into any number of
// chunks, so a partial code is kept until its end arrives.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

class RFIDChunkReader {
 public:
  // A partial code longer than this is no code: it is dropped so noise cannot grow the buffer.
  static constexpr std::size_t kMaxTagBytes = 256;

  // The raw tag text a chunk completes, if any (to be cleaned by cleanRFIDTag).
  std::optional<std::string> feed(std::string_view chunk);
  void clear() { readingTag_.clear(); }
  const std::string& readingTag() const { return readingTag_; }

 private:
  std::optional<std::string> appendPartial(std::string_view text);

  std::string readingTag_;
};

// Removes every CR, LF, backslash-u pair, STX and ETX; everything else stays.
std::string cleanRFIDTag(std::string_view raw);

}  // namespace oblanto
