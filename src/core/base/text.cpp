/*
 * Lower-cases, compares and trims text byte by byte, independent of the locale. The trimming
 * functions copy nothing: they return a view into the caller's buffer, which must outlive the
 * result.
 */
#include "core/base/text.h"

#include <array>

namespace oblanto {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// White space and line breaks, as UTF-8 byte sequences (ASCII, NEL, NBSP and the Unicode spaces).
constexpr std::array<std::string_view, 25> kUnicodeSpaces = {
    " ",            "\t",           "\n",           "\r",           "\v",
    "\f",           "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

}  // namespace

bool isAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Also keeps b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isAsciiBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trimmedUnicodeSpace(std::string_view text) {
  bool cut = true;
  // Repeats until a whole pass cuts nothing, because a cut can expose a space listed earlier. With
  // "\t x" the first pass tests the blank, then cuts the tab; the second cuts the blank and the
  // third ends the loop.
  while (cut && !text.empty()) {
    cut = false;
    for (std::string_view space : kUnicodeSpaces) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        cut = true;
      }
      // Tested on what the prefix cut left: a text of one blank is already empty here and matches
      // nothing. Each entry begins with a character's first byte, so in valid UTF-8 a match is a
      // whole character.
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        cut = true;
      }
    }
  }
  return text;
}

}  // namespace oblanto
