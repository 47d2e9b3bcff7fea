#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// What names a display in its EDID block: the serial number of the base block (bytes 12 to 15,
// little-endian) and the text of its monitor-name descriptor (tag 0xFC).
struct EdidIdentity {
  std::uint32_t serial = 0;
  std::optional<std::string> monitorName;
};

// None for a block shorter than 128 bytes or without the EDID header.
std::optional<EdidIdentity> parseEdid(std::string_view edid);

// The display's UUID text, upper case: name-based (version 5, SHA-1) from the EDID bytes, or from
// the connector name where the display has no EDID.
std::string displayUuid(std::string_view edid, std::string_view connector);

// The identifier the screen arrangement keeps a display under: the EDID serial in lower-case
// hexadecimal and "#", the monitor name and "#" when there is one; a display without a serial adds
// its connector and "#", so two of one model without serials stay apart.
std::string displayIdentifier(const std::optional<EdidIdentity>& identity, std::string_view connector);

// Whether the text is a UUID in the 8-4-4-4-12 form (hexadecimal digits of either case).
bool isUuidText(std::string_view text);

}  // namespace oblanto
