#include "widgets/text/model/text_cut.h"

namespace oblanto {
namespace {

bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The end of the character that starts at `at`: as many continuation bytes as its first byte
// announces, when they are there. Any other byte is a character of its own.
std::size_t characterEnd(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF7   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC0 && lead <= 0xDF ? 2
                                                            : 1;
  std::size_t end = at + 1;
  while (end < text.size() && end - at < length && continues(text[end])) ++end;
  return end;
}

}  // namespace

std::size_t characterCount(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); at = characterEnd(text, at)) ++n;
  return n;
}

std::optional<std::string> cutAfterCharacters(std::string_view text, std::size_t maxCharacters) {
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size(); ++n) {
    if (n == maxCharacters) return std::string(text.substr(0, at));
    at = characterEnd(text, at);
  }
  return std::nullopt;
}

std::optional<std::string> cutToBytes(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::nullopt;
  std::size_t at = maxBytes;
  // Back to the start of the character the bound falls in.
  while (at > 0 && maxBytes - at < 3 && continues(text[at])) --at;
  if (continues(text[at])) at = maxBytes;  // no character start near: bytes that are no UTF-8
  return std::string(text.substr(0, at));
}

}  // namespace oblanto
