#pragma once

// Bytes as text: hexadecimal, base64 and percent-encoding. Locale-free; every function takes and
// gives raw bytes, whatever their encoding.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

// Two lower-case hexadecimal digits a byte.
std::string toHex(std::string_view bytes);

// Standard alphabet (RFC 4648), with padding, no line breaks.
std::string encodeBase64(std::string_view bytes);

// Decodes standard base64, skipping every character outside the alphabet (line breaks, blanks,
// armour left-overs). Padding is optional; none when what is left cannot be base64.
std::optional<std::string> decodeBase64Lenient(std::string_view text);
// The same, as bytes.
std::optional<std::vector<std::uint8_t>> decodeBase64LenientBytes(std::string_view text);
// Whether the text is exactly encodeBase64 of the bytes, compared without encoding them whole.
bool isBase64Of(std::string_view text, std::span<const std::uint8_t> bytes);

// RFC 3986 percent-encoding: the unreserved set A-Z a-z 0-9 - . _ ~ and the characters of
// `alsoKept` stay as they are, every other byte becomes "%" and two upper-case hex digits.
std::string percentEncode(std::string_view text, std::string_view alsoKept = {});

}  // namespace oblanto
