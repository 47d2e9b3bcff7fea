#pragma once

// Small text helpers that ignore the process locale: the player's texts are UTF-8, and the rules
// here touch ASCII only, so a byte of a multi-byte character is never changed or taken for a blank.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

// A-Z become a-z (a-z become A-Z); every other byte stays. The case of keys, hosts, extensions,
// headers and names is folded here alone: std::tolower and its kin follow the process locale, and
// under a Turkish one 'I' stays 'I'.
constexpr char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string lowerAscii(std::string_view text);
std::string upperAscii(std::string_view text);

// Equal when A-Z and a-z are taken for the same letter.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Space, tab, CR, LF, VT or FF. Inline: the playlist decoder trims every value it reads. One test
// against a mask of the six: a character that is none, what nearly all are, costs one comparison
// instead of six.
inline bool isAsciiBlank(char c) {
  constexpr std::uint64_t kBlanks = std::uint64_t{1} << ' ' | std::uint64_t{1} << '\t' | std::uint64_t{1} << '\r' |
                                    std::uint64_t{1} << '\n' | std::uint64_t{1} << '\v' | std::uint64_t{1} << '\f';
  const auto code = static_cast<unsigned char>(c);
  return code <= ' ' && (kBlanks >> code & 1u) != 0;
}

// Without ASCII white space (space, tab, CR, LF, VT, FF) at both ends.
inline std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isAsciiBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Without white space and line breaks at both ends, the Unicode ones (no-break space, the
// typographic spaces, line and paragraph separators, ideographic space ...) included.
std::string_view trimmedUnicodeSpace(std::string_view text);

// The pieces of the text between runs of ASCII white space; no empty pieces.
std::vector<std::string_view> blankSeparatedWords(std::string_view text);

// The lines of the text without their line feeds; a last line without one counts, an empty text
// has none.
std::vector<std::string_view> textLines(std::string_view text);

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut short.
bool isValidUtf8(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD (one per maximal ill-formed part,
// as Unicode recommends); valid text comes back unchanged. For text from outside (servers, files,
// the system) before it goes into a JSON body or a message.
std::string validUtf8(std::string_view text);

// Text from outside for a log line: valid UTF-8 (as validUtf8), at most `maxCharacters`
// characters, every control character (C0, DEL, C1) as "?", so that no line break or terminal
// escape of a file, a server or a caller reaches the log.
std::string loggableText(std::string_view text, std::size_t maxCharacters = 200);

// The shortest decimal text that reads back to the same number, with a digit after the point
// ("19.2", "10.0").
std::string decimalText(double value);

}  // namespace oblanto
