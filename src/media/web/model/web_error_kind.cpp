/*
 * Sorts an engine error code into a kind, which then picks the opening words of the report text.
 */
#include "media/web/model/web_error_kind.h"

namespace oblanto {

WebErrorKind webErrorKind(int chromiumCode) {
  switch (chromiumCode) {
    case kChromiumAborted: return WebErrorKind::cancelled;
    case kChromiumBlockedByClient:
    case kChromiumBlockedByResponse: return WebErrorKind::policyInterrupted;
    // The player's own time-out code, -7, lands here as well and so counts as a failure.
    default: return WebErrorKind::failed;
  }
}

std::string webErrorReport(WebErrorKind kind, const std::string& description, int code) {
  const std::string lead =
      kind == WebErrorKind::policyInterrupted ? "Website received error: " : "Website has failed to load: ";
  return lead + description + " (code:" + std::to_string(code) + ")";
}

}  // namespace oblanto
