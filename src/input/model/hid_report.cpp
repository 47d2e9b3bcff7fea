/*
 * Strips blanks from hex text, checks the resulting length, then turns pieces of two characters
 * into bytes, giving none at the first bad piece.
 */
#include "input/model/hid_report.h"

#include <string>

namespace oblanto {
namespace {

std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::optional<std::uint8_t> pieceValue(std::string_view piece) {
  if (piece.size() == 2 && piece[0] == '+') piece.remove_prefix(1);  // "+7" reads as 7
  int value = 0;
  for (char c : piece) {
    auto d = hexDigit(c);
    if (!d) return std::nullopt;
    value = value * 16 + *d;
  }
  // A piece has at most two digits, so the value ends at 255 and the cast loses nothing.
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> hidReportFromHex(std::string_view hex) {
  std::string text;
  for (char c : hex)
    if (c != ' ') text.push_back(c);
  // Rounds up because an odd last digit takes a byte of its own: 127 digits make 64 bytes and
  // pass, 129 make 65 and are refused.
  if ((text.size() + 1) / 2 > kMaxHidReportBytes) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    auto value = pieceValue(std::string_view(text).substr(i, 2));
    if (!value) return std::nullopt;
    bytes.push_back(*value);
  }
  return bytes;
}

}  // namespace oblanto
