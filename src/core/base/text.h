#pragma once

// Small text helpers that ignore the process locale: the player's texts are UTF-8, and the rules
// here touch ASCII only, so a byte of a multi-byte character is never changed or taken for a blank.

#include <string>
#include <string_view>

namespace oblanto {

// A-Z become a-z; every other byte stays.
std::string lowerAscii(std::string_view text);

// Equal when A-Z and a-z are taken for the same letter.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Space, tab, CR, LF, VT or FF.
bool isAsciiBlank(char c);

// Without ASCII white space (space, tab, CR, LF, VT, FF) at both ends.
std::string_view trimmed(std::string_view text);

// Without white space and line breaks at both ends, the Unicode ones (no-break space, the
// typographic spaces, line and paragraph separators, ideographic space ...) included.
std::string_view trimmedUnicodeSpace(std::string_view text);

}  // namespace oblanto
