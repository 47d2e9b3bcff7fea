#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// Texts are laid out on the main thread, and a line breaker's work grows with the square of a
// run without a break opportunity (a word of 64,000 letters takes seconds, one of 4,000 a few
// milliseconds): a longer text is cut, so that laying it out fits in a frame.
inline constexpr std::size_t kLongestLaidOutText = 4000;  // characters
// The HTML of an HTML text before it is imported: its markup counts, so it may be longer.
inline constexpr std::size_t kLongestHtmlText = 64 * 1024;  // bytes

// The number of characters (code points) of a UTF-8 text; a byte that starts no character counts
// as one.
std::size_t characterCount(std::string_view text);

// `text` cut after `maxCharacters` characters, or to at most `maxBytes` bytes; a cut never splits
// a character. None when the text is not longer.
std::optional<std::string> cutAfterCharacters(std::string_view text, std::size_t maxCharacters);
std::optional<std::string> cutToBytes(std::string_view text, std::size_t maxBytes);

}  // namespace oblanto
