#pragma once

// The text forms of values in playlist XML: flags and strict numbers (values are trimmed with
// base/text.h first). Locale-free.

#include <optional>
#include <string_view>

#include "base/number_text.h"

namespace oblanto {

// "true", "1", "y", "yes" / "false", "0", "n", "no", in any letter case; anything else is no flag.
std::optional<bool> parseFlag(std::string_view text);

}  // namespace oblanto
