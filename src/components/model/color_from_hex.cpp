/*
 * Turns a colour text into channels in three steps: trim the ends, read the hex digits as one
 * number, and let the count of characters decide how that number is split. Reading and counting
 * are independent: scanHex stops at the first character that is no hex digit, while characterCount
 * goes on to the end. So "12G" counts as three characters with the number 0x12, giving red 0,
 * green 17 and blue 34.
 */
#include "components/model/color_from_hex.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cctype>
#include <limits>

namespace oblanto {
namespace {

// Letters, marks and numbers of any script stay; everything else at the ends (a number sign,
// punctuation, ASCII and Unicode spaces, line breaks, ill-formed bytes) is trimmed.
bool isAlphanumeric(UChar32 c) {
  // The UTF-8 macros report ill-formed bytes as a negative value.
  if (c < 0) return false;
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trimmedToAlphanumerics(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    if (isAlphanumeric(c)) break;
    // Moves on by a whole code point, so the cut never falls inside a character; text with nothing
    // to keep ends up empty.
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(bytes, begin, previous, c);
    if (isAlphanumeric(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// User-perceived characters (grapheme clusters), so a letter with a combining mark counts once,
// and so does CR LF, the one cluster of two ASCII characters.
std::size_t characterCount(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  // For plain ASCII the clusters can be counted without opening a break iterator.
  if (ascii) {
    std::size_t n = text.size();
    for (std::size_t i = 1; i < text.size(); ++i)
      if (text[i - 1] == '\r' && text[i] == '\n') --n;
    return n;
  }
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
  UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  std::size_t n = 0;
  if (U_SUCCESS(status)) {
    ubrk_setUText(breaks, utext, &status);
    if (U_SUCCESS(status)) {
      ubrk_first(breaks);
      while (ubrk_next(breaks) != UBRK_DONE) ++n;
    }
  }
  if (U_FAILURE(status)) {  // no break rules: count code points
    n = 0;
    // Continuation bytes have the form 10xxxxxx; each other byte begins a code point.
    for (unsigned char c : text)
      if ((c & 0xC0) != 0x80) ++n;
  }
  ubrk_close(breaks);
  utext_close(utext);
  return n;
}

std::uint64_t scanHex(std::string_view text) {
  std::size_t i = 0;
  // The prefix is skipped for the number but still counted as characters: "0xFF00" has six, so it
  // reads as 00FF00, pure green.
  if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hexDigit(text[2]) >= 0) i = 2;
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const int d = hexDigit(text[i]);
    if (d < 0) break;
    // Another digit would push the top four bits out, so the result stays at the maximum instead
    // of wrapping.
    if (v > (std::numeric_limits<std::uint64_t>::max() >> 4)) return std::numeric_limits<std::uint64_t>::max();
    v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  return v;
}

}  // namespace

HexColor colorFromHex(std::string_view text) {
  const std::string_view trimmed = trimmedToAlphanumerics(text);
  const std::uint64_t v = scanHex(trimmed);
  switch (characterCount(trimmed)) {
    case 3:
      // Multiplying by 17 doubles the digit: A is 10 and becomes 170, which is AA.
      return {255, (v >> 8) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17};
    case 6:
      return {255, v >> 16, (v >> 8) & 255, v & 255};
    case 8:
      // "80FF0000" gives alpha 128, red 255, green 0 and blue 0.
      return {v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255};
    default:
      return {1, 1, 1, 0};
  }
}

}  // namespace oblanto
