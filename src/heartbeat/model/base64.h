#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// Standard alphabet (RFC 4648), with padding, no line breaks.
std::string encodeBase64(std::string_view bytes);

// Decodes standard base64, skipping every character outside the alphabet (line breaks, blanks,
// armour left-overs). Padding is optional; none when what is left cannot be base64.
std::optional<std::string> decodeBase64Lenient(std::string_view text);

}  // namespace oblanto
