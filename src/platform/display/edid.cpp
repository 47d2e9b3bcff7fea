/*
 * Turns raw EDID bytes into the names a display is known by. Parsing yields the serial and monitor
 * name, from which the readable identifier is built, while the UUID is hashed from the unparsed
 * bytes. No state is kept, so equal input gives equal names.
 */
#include "platform/display/edid.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>

namespace oblanto {
namespace {

// The name space of display UUIDs (a random UUID of this player's own).
constexpr std::array<unsigned char, 16> kNamespace = {0x6f, 0x62, 0x6c, 0x61, 0x2d, 0x64, 0x4a, 0x73,
                                                      0x9b, 0x1e, 0x2c, 0x44, 0x51, 0x0d, 0x7a, 0x13};

// The text ends at the first newline or NUL, and spaces before that end are dropped: "PANEL 24", a
// newline and four spaces give "PANEL 24".
std::string trimmedDescriptorText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\n' || c == '\0') break;
    text += (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) ? c : '?';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::optional<EdidIdentity> parseEdid(std::string_view edid) {
  static constexpr unsigned char kHeader[8] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  if (edid.size() < 128) return std::nullopt;
  for (int i = 0; i < 8; ++i)
    if (static_cast<unsigned char>(edid[i]) != kHeader[i]) return std::nullopt;
  // The step through unsigned char keeps bytes from 0x80 up from being sign-extended, which would
  // spoil the shifts below.
  auto byte = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(edid[i])); };
  EdidIdentity identity;
  identity.serial = byte(12) | (byte(13) << 8) | (byte(14) << 16) | (byte(15) << 24);
  // Four descriptors of 18 bytes start at 54, 72, 90 and 108; the last ends at byte 125, within
  // the 128 checked above.
  for (size_t d = 54; d + 18 <= 126; d += 18) {
    // A display descriptor: a zero pixel clock, then its tag at byte 3.
    if (byte(d) != 0 || byte(d + 1) != 0 || byte(d + 3) != 0xfc) continue;
    identity.monitorName = trimmedDescriptorText(edid.substr(d + 5, 13));
    break;
  }
  return identity;
}

std::string displayUuid(std::string_view edid, std::string_view connector) {
  const std::string_view name = edid.empty() ? connector : edid;
  std::string message(reinterpret_cast<const char*>(kNamespace.data()), kNamespace.size());
  message.append(name);
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(message.data(), message.size(), hash, &length, EVP_sha1(), nullptr);
  // Byte 6 carries the version in its high half (0xa7 becomes 0x57), byte 8 the variant in its top
  // two bits (0xff becomes 0xbf).
  hash[6] = static_cast<unsigned char>((hash[6] & 0x0f) | 0x50);
  hash[8] = static_cast<unsigned char>((hash[8] & 0x3f) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", hash[0],
                hash[1], hash[2], hash[3], hash[4], hash[5], hash[6], hash[7], hash[8], hash[9], hash[10], hash[11],
                hash[12], hash[13], hash[14], hash[15]);
  return text;
}

// Serial 0x201 with the name "PANEL 24" gives "201#PANEL 24#"; no EDID on "HDMI-1" gives
// "0#HDMI-1#".
std::string displayIdentifier(const std::optional<EdidIdentity>& identity, std::string_view connector) {
  char serial[16];
  std::snprintf(serial, sizeof serial, "%x", identity ? identity->serial : 0u);
  std::string out = std::string(serial) + "#";
  if (identity && identity->monitorName) out += *identity->monitorName + "#";
  if (!identity || identity->serial == 0) out += std::string(connector) + "#";
  return out;
}

bool isUuidText(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace oblanto
