/*
 * Judges serial texts by two independent tests: one recognises filler that identifies no machine,
 * the other finds characters unfit for a path. Neither trims its input.
 */
#include "core/identity/serial_validation.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace oblanto {

bool isPlaceholderSerial(std::string_view serial) {
  // Entries must be lower case, since they are compared with the lowered text.
  static constexpr std::array<std::string_view, 18> kPlaceholders = {
      "to be filled by o.e.m.", "to be filled by oem", "default string", "system serial number",
      "chassis serial number",  "base board serial number", "not specified", "not applicable",
      "not available",          "none", "n/a", "na", "oem", "o.e.m.", "serial", "0123456789", "123456789", "03000200-0400-0500-0006-000700080009"};
  const auto text = lowerAscii(serial);
  if (std::find(kPlaceholders.begin(), kPlaceholders.end(), text) != kPlaceholders.end()) return true;
  // "0", "00000000", "xxxxxxxx", "00000000-0000-...": one character repeated names nothing.
  std::string core;
  for (char c : text) {
    if (c != '-' && c != ' ') core += c;
  }
  // Covers empty text and "---", and keeps front() below off an empty string.
  if (core.empty()) return true;
  const bool repeated = std::all_of(core.begin(), core.end(), [&](char c) { return c == core.front(); });
  // Only these characters count: "FFFF-FFFF" is a placeholder, "1111" is not.
  return repeated && (core.front() == '0' || core.front() == 'x' || core.front() == '.' || core.front() == 'f' ||
                      core.front() == '*' || core.front() == '9');
}

bool isSafeSerial(std::string_view serial) {
  if (serial.find("..") != std::string_view::npos) return false;
  return std::none_of(serial.begin(), serial.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters.
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
  });
}

}  // namespace oblanto
