/*
 * Lays a reply out as a list of pieces and hands their text out bit by bit. The constructor walks
 * the reply once: short parts gather in text pieces, while long plain strings and shared bytes
 * become pieces that only refer to their data. next() moves piece_ and offset_ through that list
 * and lowers remaining_ by what it returns. The pieces point into reply_, which must therefore
 * stay unchanged after construction.
 */
#include "groups/model/reply_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/encoding.h"

namespace oblanto {
namespace {

std::string compact(const nlohmann::json& value, ReplyText::InvalidUtf8 invalid) {
  return value.dump(-1, ' ', false,
                    invalid == ReplyText::InvalidUtf8::refused ? nlohmann::json::error_handler_t::strict
                                                               : nlohmann::json::error_handler_t::replace);
}

// Text the compact form writes unchanged between its quotes: printable ASCII other than the
// quote and the backslash. Eight bytes at a time, as a picture's base64 is megabytes of it.
bool needsNoEscape(const std::string& text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = kOnes * 0x80;
  // Whether a byte of the word is below n (n at most 0x80; exact for bytes below 0x80).
  const auto hasBelow = [](std::uint64_t word, std::uint64_t n) { return ((word - kOnes * n) & ~word & kHigh) != 0; };
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    // Copying avoids an unaligned read. Byte order does not matter, as the test only asks whether
    // some byte matches.
    std::memcpy(&word, text.data() + i, sizeof word);
    // The high-bit test comes first because hasBelow is exact only for bytes below 0x80. XOR turns
    // a byte equal to the searched character into 0, so "below 1" finds it: 0x22 ^ 0x22 = 0 for
    // the quote.
    if ((word & kHigh) != 0 || hasBelow(word, 0x20) || hasBelow(word ^ (kOnes * '"'), 1) ||
        hasBelow(word ^ (kOnes * '\\'), 1))
      return false;
  }
  // The last bytes, fewer than eight, get the same test one by one.
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
  });
}

std::string_view viewOf(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t n) {
  return {reinterpret_cast<const char*>(bytes.data() + at), n};
}

}  // namespace

std::size_t ReplyText::Piece::size() const {
  if (inPlace) return inPlace->size();
  // Length with padding: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. It must agree with what
  // encodeBase64 returns, or remaining_ would not end at 0.
  if (bytes) return (bytes->size() + 2) / 3 * 4;
  return text.size();
}

// With bytes shared for "data", {"data":null,"id":"a"} becomes three pieces: the text {"data":"
// then the bytes, then the text ","id":"a"} with the line end. Sharing and sending in place apply
// to top-level members; nested values are written out as text.
ReplyText::ReplyText(PeerReply reply, std::string_view lineEnd, InvalidUtf8 invalid) : reply_(std::move(reply.json)) {
  if (!reply_.is_object()) {
    addText(compact(reply_, invalid));
  } else {
    addText("{");
    bool first = true;
    for (auto it = reply_.begin(); it != reply_.end(); ++it) {
      addText(std::string(first ? "" : ",") + compact(it.key(), invalid) + ":");
      first = false;
      const nlohmann::json& value = it.value();
      const auto shared = reply.base64.find(it.key());
      // Shared bytes take precedence over the member's own value; a null pointer falls back to
      // that value.
      if (shared != reply.base64.end() && shared->second) {
        addText("\"");
        pieces_.push_back({{}, nullptr, shared->second});
        remaining_ += pieces_.back().size();
        addText("\"");
      } else if (value.is_string() && value.get_ref<const std::string&>().size() >= kSentInPlace &&
                 needsNoEscape(value.get_ref<const std::string&>())) {
        addText("\"");
        pieces_.push_back({{}, &value.get_ref<const std::string&>(), nullptr});
        remaining_ += pieces_.back().size();
        addText("\"");
      } else {
        addText(compact(value, invalid));
      }
    }
    addText("}");
  }
  addText(lineEnd);
}

void ReplyText::addText(std::string_view text) {
  if (text.empty()) return;
  remaining_ += text.size();
  Piece* last = pieces_.empty() ? nullptr : &pieces_.back();
  // Only a text piece may grow; after a string in place or shared bytes a new piece starts, which
  // keeps the order.
  if (last && !last->inPlace && !last->bytes) last->text.append(text);
  else pieces_.push_back({std::string(text), nullptr, nullptr});
}

std::string_view ReplyText::next(std::size_t most) {
  // Below 4, most / 4 * 3 would be 0 bytes, and the empty result would look like the end.
  most = std::max<std::size_t>(most, 4);
  while (piece_ < pieces_.size()) {
    const Piece& p = pieces_[piece_];
    if (p.bytes) {
      // Whole groups of three bytes, four characters each.
      const std::vector<std::uint8_t>& bytes = *p.bytes;
      if (offset_ < bytes.size()) {
        // With most = 10 this takes 6 bytes, giving 8 characters. Only the last part of the bytes
        // can be no multiple of three, so padding appears just at the end.
        const std::size_t n = std::min(bytes.size() - offset_, most / 4 * 3);
        encoded_ = encodeBase64(viewOf(bytes, offset_, n));
        offset_ += n;
        remaining_ -= encoded_.size();
        return encoded_;
      }
    } else {
      const std::string_view whole = p.inPlace ? std::string_view(*p.inPlace) : std::string_view(p.text);
      if (offset_ < whole.size()) {
        const std::string_view part = whole.substr(offset_, most);
        offset_ += part.size();
        remaining_ -= part.size();
        return part;
      }
    }
    // Reached when a piece is used up or empty; going on to the next one keeps an empty result for
    // the true end.
    ++piece_;
    offset_ = 0;
  }
  return {};
}

// Starts at the beginning of the text whatever next() has handed out. The loop runs on after the
// output is full, to add up the total size. The dots come on top of `most`.
std::string ReplyText::head(std::size_t most) const {
  std::string out;
  std::size_t total = 0;
  for (const Piece& p : pieces_) {
    total += p.size();
    if (out.size() >= most) continue;
    const std::size_t want = most - out.size();
    if (p.bytes)
      out += encodeBase64(viewOf(*p.bytes, 0, std::min(p.bytes->size(), (want + 3) / 4 * 3))).substr(0, want);
    else out.append((p.inPlace ? std::string_view(*p.inPlace) : std::string_view(p.text)).substr(0, want));
  }
  if (total > out.size()) out += "...";
  return out;
}

}  // namespace oblanto
