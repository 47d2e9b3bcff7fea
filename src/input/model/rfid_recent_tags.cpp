/*
 * Decides whether a scanned tag is a repeat, and builds the address a tag leads to. suppressedFor
 * only looks; a scan counts as played once record has stored its time.
 */
#include "input/model/rfid_recent_tags.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/text.h"

namespace oblanto {

std::optional<double> RFIDRecentTags::suppressedFor(const std::string& code, TimePoint now,
                                                    std::chrono::seconds timeout) const {
  auto it = scans_.find(code);
  if (it == scans_.end()) return std::nullopt;
  // A scan exactly at the end of the timeout is still suppressed.
  if (it->second + timeout < now) return std::nullopt;
  return std::chrono::duration<double>(now - it->second).count();
}

std::chrono::seconds rfidRepeatTimeout(std::int64_t seconds) {
  // 3155760000 seconds, about 3.2e18 nanoseconds, against a 64-bit limit of about 9.2e18.
  constexpr std::int64_t kCentury = std::int64_t{36525} * 24 * 60 * 60;
  return std::chrono::seconds(std::clamp(seconds, -kCentury, kCentury));
}

bool isLocalRFIDForm(const std::string& url) {
  if (url.empty()) return true;
  const std::string lower = lowerAscii(url);
  // The whole address must match, so one with anything after "rfid=" is not local.
  return lower == "http://localhost:8005/play?rfid=" || lower == "http://127.0.0.1:8005/play?rfid=";
}

std::string rfidUrlFromTemplate(const std::string& urlTemplate, const std::string& code) {
  static const std::string kPlaceholder = "{{rfid}}";
  const std::string value = percentEncode(code);
  std::string out;
  std::size_t from = 0;
  // Searches the template and writes to a separate string, so an inserted code is not scanned for
  // placeholders.
  for (std::size_t at; (at = urlTemplate.find(kPlaceholder, from)) != std::string::npos;
       from = at + kPlaceholder.size()) {
    out.append(urlTemplate, from, at - from);
    out.append(value);
  }
  out.append(urlTemplate, from, std::string::npos);
  return out;
}

}  // namespace oblanto
