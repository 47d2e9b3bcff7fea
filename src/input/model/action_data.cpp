/*
 * Converts the data text of an action into the bytes to send. dataFromString takes the format from
 * the prefix and passes the rest to one converter; a converter that cannot read its text returns
 * nothing, which becomes an EventHandlingError there.
 */
#include "input/model/action_data.h"

#include <string>

#include "input/model/event_handling_error.h"

namespace oblanto {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length in bytes of the UTF-8 sequence that starts with `lead`.
std::size_t sequenceLength(unsigned char lead) {
  // The high bits of the lead byte give the length: 110 means two bytes, 1110 three and 11110
  // four. A byte that leads no sequence counts as one, so the caller always moves forward.
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

std::optional<ActionBytes> asciiBytes(std::string_view text) {
  ActionBytes bytes;
  bytes.reserve(text.size());
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(c));
  }
  return bytes;
}

// One unsigned base-2 number of at most 255; "+" before it, or "-" before zero, is allowed.
std::optional<ActionBytes> binaryByte(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c != '0' && c != '1') return std::nullopt;
    value = value * 2 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so value cannot overflow however long the text is; leading zeros
    // do no harm.
    if (value > 255) return std::nullopt;
  }
  // A minus sign passes only before zero: "-0" gives 0x00, "-1" nothing.
  if (negative && value != 0) return std::nullopt;
  return ActionBytes{static_cast<std::uint8_t>(value)};
}

}  // namespace

// Pairs digits from the left and starts afresh after each separator: "A1B" gives A1 0B, and "1 23"
// gives 01 23.
std::optional<ActionBytes> dataFromHexString(std::string_view text) {
  ActionBytes bytes;
  for (std::size_t i = 0; i < text.size();) {
    const int high = hexValue(text[i]);
    if (high < 0) {
      ++i;
      continue;
    }
    const int low = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
    if (low < 0) {
      bytes.push_back(static_cast<std::uint8_t>(high));
      ++i;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
      i += 2;
    }
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<ActionBytes> dataFromDecimalString(std::string_view text) {
  // Little-endian limbs of 32 bits, fed nine digits at a time: long texts stay linear enough.
  std::vector<std::uint32_t> limbs;
  bool anyDigit = false;
  std::uint32_t chunk = 0;
  std::uint32_t scale = 1;
  // Multiplies the whole number by multiplier and adds addend. The 64-bit product holds a limb's
  // result plus carry without overflow, and what is left over becomes a new top limb. Leading
  // zeros add no limb, so the number zero keeps the list empty.
  auto feed = [&limbs](std::uint32_t multiplier, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t v = static_cast<std::uint64_t>(limb) * multiplier + carry;
      limb = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
  };
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    anyDigit = true;
    chunk = chunk * 10 + static_cast<std::uint32_t>(c - '0');
    scale *= 10;
    // Nine digits are the most that fit: 10^9 is still below 2^32, while 10^10 is not.
    if (scale == 1000000000u) {
      feed(scale, chunk);
      chunk = 0;
      scale = 1;
    }
  }
  if (!anyDigit) return std::nullopt;
  // Feeds the last one to eight digits with their own power of ten: "300" leaves chunk 300 and
  // scale 1000.
  if (scale > 1) feed(scale, chunk);
  ActionBytes bytes;
  // Writes the top limb first, so 300 gives 00 00 01 2C, and the loop below cuts that to 01 2C.
  for (auto it = limbs.rbegin(); it != limbs.rend(); ++it)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(*it >> shift));
  std::size_t first = 0;
  while (first + 1 < bytes.size() && bytes[first] == 0) ++first;
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first));
  if (bytes.empty()) bytes.push_back(0);
  return bytes;
}

ActionBytes dataFromString(std::string_view text) {
  char format = 'a';
  // Any second character counts as the letter, even a digit: "0123" sends "23" as ASCII, while a
  // lone "0" has no prefix and is sent as 0x30.
  if (text.size() >= 2 && text[0] == '0') {
    format = text[1];
    // Two UTF-16 units go: the "0" and the letter, whatever it is.
    text.remove_prefix(1 + std::min(text.size() - 1, sequenceLength(static_cast<unsigned char>(text[1]))));
  }
  std::optional<ActionBytes> bytes;
  switch (format) {
    case 'x': bytes = dataFromHexString(text); break;
    case 'u': bytes = ActionBytes(text.begin(), text.end()); break;
    case 'b': bytes = binaryByte(text); break;
    case 'd': bytes = dataFromDecimalString(text); break;
    default: bytes = asciiBytes(text); break;
  }
  if (!bytes) throw EventHandlingError(EventHandlingError::Kind::encodingError, std::string(text));
  return std::move(*bytes);
}

}  // namespace oblanto
