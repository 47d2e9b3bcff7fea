#pragma once

// The tags played lately, so one tag held at the reader plays once per timeout.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/model/clock.h"

namespace oblanto {

class RFIDRecentTags {
 public:
  // The seconds since the last play of `code` when that play is still within `timeout`.
  std::optional<double> suppressedFor(const std::string& code, TimePoint now, std::chrono::seconds timeout) const;
  void record(const std::string& code, TimePoint now) { scans_[code] = now; }
  void clear() { scans_.clear(); }

 private:
  std::map<std::string, TimePoint> scans_;
};

// The repeat timeout of the setting's whole seconds, held within a century either way: a time
// point counts nanoseconds in 64 bits, and the seconds of a larger timeout (from about 9.2e9 on)
// overflowed that count when added to the time of a scan. A century holds a tag for good all the
// same; a negative timeout suppresses nothing, as before.
std::chrono::seconds rfidRepeatTimeout(std::int64_t seconds);

// The setting "RFIDReaderUrl" names the player's own play route (or nothing): tags play here.
bool isLocalRFIDForm(const std::string& url);
// Every "{{rfid}}" of the template replaced by the code, percent-encoded for a query value.
std::string rfidUrlFromTemplate(const std::string& urlTemplate, const std::string& code);

}  // namespace oblanto
