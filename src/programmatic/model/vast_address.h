#pragma once

// Addresses in a VAST document: which texts are URLs at all, and which of them the player calls.

#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// The text as a URL reference when it is one: not empty, only the characters a URL may hold, every
// "%" starting an escape, at most one "#". Blanks inside, quotes, angle brackets or non-ASCII
// bytes give none.
std::optional<std::string> vastURL(std::string_view text);

// Whether the text is a URL, absolute with the scheme http or https (any case) and a host; the player
// fetches, and tells, nothing else (file:, data:, javascript: ... stay untouched).
bool isWebAddress(std::string_view url);

}  // namespace oblanto
