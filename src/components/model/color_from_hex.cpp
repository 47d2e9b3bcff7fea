#include "components/model/color_from_hex.h"

#include <cctype>
#include <limits>

namespace oblanto {
namespace {

// Bytes of multi-byte UTF-8 characters count as letters: only ASCII punctuation and blanks trim.
bool isAlphanumeric(unsigned char c) { return c >= 0x80 || std::isalnum(c) != 0; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t characterCount(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;  // continuation bytes belong to the character before
  return n;
}

std::uint64_t scanHex(std::string_view text) {
  std::size_t i = 0;
  if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hexDigit(text[2]) >= 0) i = 2;
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const int d = hexDigit(text[i]);
    if (d < 0) break;
    if (v > (std::numeric_limits<std::uint64_t>::max() >> 4)) return std::numeric_limits<std::uint64_t>::max();
    v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  return v;
}

}  // namespace

HexColor colorFromHex(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && !isAlphanumeric(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && !isAlphanumeric(static_cast<unsigned char>(text[end - 1]))) --end;
  const std::string_view trimmed = text.substr(begin, end - begin);
  const std::uint64_t v = scanHex(trimmed);
  switch (characterCount(trimmed)) {
    case 3:
      return {255, (v >> 8) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17};
    case 6:
      return {255, v >> 16, (v >> 8) & 255, v & 255};
    case 8:
      return {v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255};
    default:
      return {1, 1, 1, 0};
  }
}

}  // namespace oblanto
