#pragma once

// How a failed page load is reported. The engine's network error codes are Chromium's; three of
// them stand for the special cases of the page rules: a load a plug-in took over, a load our own
// policy stopped, and a load that was cancelled (usually replaced by a newer one). The engine has
// no "a plug-in handles the load" code: such loads end in its own viewer, never as a failure.

#include <string>

namespace oblanto {

enum class WebErrorKind {
  policyInterrupted,  // a notice "Website received error: ..."
  cancelled,          // local verbose log only
  failed,             // "Website has failed to load: ...", the component's error step
};

// Chromium's net::ERR_ABORTED: a navigation stopped or replaced.
inline constexpr int kChromiumAborted = -3;
// net::ERR_BLOCKED_BY_CLIENT: a request our navigation or request rules refused.
inline constexpr int kChromiumBlockedByClient = -20;
// net::ERR_BLOCKED_BY_RESPONSE: the response forbade showing the page here (a frame policy).
inline constexpr int kChromiumBlockedByResponse = -27;
// net::ERR_TIMED_OUT, which the player's own load time-out reports.
inline constexpr int kChromiumTimedOut = -7;

WebErrorKind webErrorKind(int chromiumCode);

// The report texts: "Website received error: " / "Website has failed to load: " + description +
// " (code:" + code + ")".
std::string webErrorReport(WebErrorKind kind, const std::string& description, int code);

}  // namespace oblanto
