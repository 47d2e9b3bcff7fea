/*
 * Turns a scanned code into the address to open. A code that is itself a web address replaces the
 * own URL only if that is switched on and its host equals the own URL's host or an allowed entry.
 * Any other code is percent-encoded and appended to the own URL.
 */
#include "input/model/scanned_code_address.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/text.h"

namespace oblanto {
namespace {

bool isHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

std::optional<std::string> webAddressHost(const std::string& address) {
  // Refuses blanks, control characters and backslashes up front, since URL readers may drop or
  // reinterpret them and then see another host.
  for (char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\') return std::nullopt;
  const std::string lower = lowerAscii(address);
  std::size_t start = 0;
  if (lower.starts_with("http://")) {
    start = 7;
  } else if (lower.starts_with("https://")) {
    start = 8;
  } else {
    return std::nullopt;
  }
  const std::size_t end = std::min(lower.find_first_of("/?#", start), lower.size());
  std::string authority = lower.substr(start, end - start);
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string host;
  // A bracketed IPv6 address contains colons, so it is cut at the bracket and not at the first
  // colon.
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
    if (!std::all_of(host.begin(), host.end(), isHostCharacter)) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  return host;
}

std::optional<std::string> addressWithScannedCode(const std::optional<std::string>& ownUrl, const std::string& code,
                                                  bool replaceUrlWithCode, const std::vector<std::string>& allowedHosts) {
  if (replaceUrlWithCode) {
    if (const auto host = webAddressHost(code)) {
      const auto ownHost = ownUrl ? webAddressHost(*ownUrl) : std::nullopt;
      bool allowed = ownHost && *ownHost == *host;
      for (const std::string& entry : allowedHosts)
        allowed = allowed || lowerAscii(std::string(trimmed(entry))) == *host;
      if (allowed) return code;
    }
  }
  if (!ownUrl) return std::nullopt;
  return *ownUrl + percentEncode(code);
}

}  // namespace oblanto
