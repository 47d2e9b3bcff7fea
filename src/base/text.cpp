/*
 * Works on UTF-8 text byte by byte, independent of the process locale. One decoder step,
 * sequenceAt, measures a sequence or its ill-formed part; the validity check and the repair both
 * advance by what it answers, and the log text is cut from repaired text, so it can trust lead
 * bytes alone. The functions that trim or split answer views into the caller's bytes, which must
 * outlive them; those that change text answer new strings.
 */
#include "base/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace oblanto {
namespace {

// White space and line breaks, as UTF-8 byte sequences (ASCII, NEL, NBSP and the Unicode spaces).
constexpr std::array<std::string_view, 25> kUnicodeSpaces = {
    " ",            "\t",           "\n",           "\r",           "\v",
    "\f",           "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

}  // namespace

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  // The argument is a char, so this picks the single-character overload from the header and does
  // not recurse.
  for (char& c : out) c = lowerAscii(c);
  return out;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperAscii(c);
  return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Folding ASCII case never changes a length, so texts of different sizes cannot match; the loop
  // below relies on equal sizes for b[i].
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::string_view trimmedUnicodeSpace(std::string_view text) {
  // One pass over the table is not enough, as spaces can be mixed in any order: for a no-break
  // space followed by a blank, the first pass tries the blank too early and cuts only the no-break
  // space, the second cuts the blank. The loop ends with a pass that cuts nothing.
  bool cut = true;
  while (cut && !text.empty()) {
    cut = false;
    for (std::string_view space : kUnicodeSpaces) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        cut = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        cut = true;
      }
    }
  }
  return text;
}

namespace {

// The length of the well-formed sequence at `at`, or 0 with `bad` set to the number of bytes of
// its maximal ill-formed part (at least 1).
std::size_t sequenceAt(std::string_view text, std::size_t at, std::size_t& bad) {
  // The cast matters where char is signed: without it bytes from 0x80 up would compare as negative
  // numbers.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead == 0xE0) length = 3, low = 0xA0;
  else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
  else if (lead == 0xED) length = 3, high = 0x9F;  // no surrogates
  else if (lead >= 0xEE && lead <= 0xEF) length = 3;
  else if (lead == 0xF0) length = 4, low = 0x90;
  else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
  else if (lead == 0xF4) length = 4, high = 0x8F;  // nothing past U+10FFFF
  else {
    bad = 1;
    return 0;
  }
  // Stops at the first byte that does not fit or at the end of the text, so i counts the bytes
  // that did fit. For E2 82 41 the third byte fails and bad is 2, which leaves 41 to be read as a
  // character of its own.
  std::size_t i = 1;
  for (; i < length && at + i < text.size(); ++i) {
    const unsigned char b = byte(at + i);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) break;
  }
  if (i == length) return length;
  bad = i;
  return 0;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  // memcpy allows a read at any alignment. The byte order is of no matter, since the mask is the
  // same for each byte; the caller checks first that eight bytes are left.
  const auto wordAt = [&text](std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    return word;
  };
  for (std::size_t at = 0, bad = 0; at < text.size();) {
    // ASCII 32 and then eight bytes at a time: a picture's base64 is megabytes of it.
    if (at + 32 <= text.size() &&
        ((wordAt(at) | wordAt(at + 8) | wordAt(at + 16) | wordAt(at + 24)) & kHighBits) == 0) {
      at += 32;
      continue;
    }
    if (at + 8 <= text.size() && (wordAt(at) & kHighBits) == 0) {
      at += 8;
      continue;
    }
    // Reached for a non-ASCII byte within the next eight or for a tail shorter than eight. One
    // sequence is taken, then the fast tests get another try.
    const std::size_t length = sequenceAt(text, at, bad);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string validUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  // Only a first guess: a replacement takes three bytes, so 41 FF 42 grows from three bytes to
  // five.
  out.reserve(text.size() + 8);
  for (std::size_t at = 0, bad = 0; at < text.size();) {
    const std::size_t length = sequenceAt(text, at, bad);
    if (length > 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // bad is at least 1, so the loop moves on with every ill-formed part.
      at += bad;
    }
  }
  return out;
}

std::string loggableText(std::string_view text, std::size_t maxCharacters) {
  // A character takes at most four bytes: the cut keeps enough of a longer text.
  const std::string valid = validUtf8(text.substr(0, std::min(text.size(), 4 * maxCharacters)));
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < valid.size() && characters < maxCharacters; ++characters) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    // The text is well formed here, so the lead byte alone gives the length. A character torn by
    // the cut above became U+FFFD, but it lies past the limit: the bytes before it already hold
    // maxCharacters characters.
    const std::size_t length = std::min<std::size_t>(lead < 0x80   ? 1
                                                     : lead < 0xE0 ? 2
                                                     : lead < 0xF0 ? 3
                                                                   : 4,
                                                     valid.size() - i);
    // C1 controls are U+0080 to U+009F: C2 80 to C2 9F.
    const bool control =
        lead < 0x20 || lead == 0x7F || (lead == 0xC2 && length == 2 && static_cast<unsigned char>(valid[i + 1]) < 0xA0);
    if (control) out.push_back('?');
    else out.append(valid, i, length);
    i += length;
  }
  return out;
}

std::vector<std::string_view> blankSeparatedWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isAsciiBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isAsciiBlank(text[i])) ++i;
    // Blanks at the end of the text leave start equal to i, which must not become an empty word.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::vector<std::string_view> textLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    // Blank lines are kept, but a final line feed adds none: "a\n\nb\n" gives "a", "" and "b". A
    // carriage return stays part of its line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

std::string decimalText(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string s(buffer, end);
  // to_chars writes 10 as "10", which becomes "10.0". An exponent form such as "1e+22" is left
  // alone, and the "n" spares "inf" and "nan".
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace oblanto
