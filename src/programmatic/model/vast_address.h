#pragma once

// Addresses in a VAST document: which texts are URLs at all. Which of them the player calls is the
// network access rule's to say (VastAddressRule).

#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// The text as a URL reference when it is one: not empty, only the characters a URL may hold, every
// "%" starting an escape, at most one "#". Blanks inside, quotes, angle brackets or non-ASCII
// bytes give none.
std::optional<std::string> vastURL(std::string_view text);

}  // namespace oblanto
