#pragma once

// A reply as the text a socket is to send, handed out in pieces as the socket drains. Long plain
// strings are sent from inside the reply itself and shared bytes are encoded as they go, never
// copied into a text first: a reply that echoes a picture sent inline would otherwise hold it
// twice more. The text is the reply's compact form, followed by the line end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "groups/model/peer_message.h"

namespace oblanto {

class ReplyText {
 public:
  // Strings from this length on that need no escape are sent from the reply.
  static constexpr std::size_t kSentInPlace = std::size_t{1} << 16;

  // What becomes of a string that is no valid UTF-8: replaced by U+FFFD, or refused, for which
  // the constructor throws nlohmann::json::type_error as dump() does.
  enum class InvalidUtf8 { replaced, refused };

  ReplyText(PeerReply reply, std::string_view lineEnd, InvalidUtf8 invalid = InvalidUtf8::replaced);
  // Points into itself.
  ReplyText(const ReplyText&) = delete;
  ReplyText& operator=(const ReplyText&) = delete;

  // The next bytes, at most `most` (at least 4), valid until the next call; empty once all were
  // handed out.
  std::string_view next(std::size_t most);
  // Bytes not handed out yet.
  std::size_t remaining() const { return remaining_; }
  // The first `most` bytes of the whole text, with "..." when there is more.
  std::string head(std::size_t most) const;

 private:
  struct Piece {
    std::string text;
    const std::string* inPlace = nullptr;                    // a string of the reply, sent as it is
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // sent as their base64
    std::size_t size() const;
  };
  void addText(std::string_view text);

  nlohmann::json reply_;
  std::vector<Piece> pieces_;
  std::size_t piece_ = 0;
  std::size_t offset_ = 0;  // into the piece's text, or its bytes
  std::size_t remaining_ = 0;
  std::string encoded_;  // the last piece of base64 handed out
};

}  // namespace oblanto
