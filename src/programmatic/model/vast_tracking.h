#pragma once

// What the ad server of a VAST document is told, and when: impressions once the document's first
// creative is shown, the tracking events of a creative at their offsets, error URLs with their
// codes. Pure rules; the calls themselves (asynchronous GETs, 5 s time-out) are the controller's.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programmatic/model/vast.h"

namespace oblanto {

struct VastNotice {
  std::string address;
  std::string label;   // for the log: the event type, "Impression", "Error: " and the code
  double delay = 0;    // seconds from the creative's show; 0 or less is at once
  bool operator==(const VastNotice&) const = default;
};

struct VastNotices {
  std::vector<VastNotice> notices;
  std::vector<std::string> logLines;  // events and addresses skipped, and why
};

// Whether the player may call an address: the player's one network access rule
// (core/network_access_rule.h: http or https, never its own local API), handed in by the caller,
// since this model knows neither Qt nor the machine's names and addresses. The functions below
// plan only the addresses it admits and log the others.
using VastAddressRule = std::function<bool(const std::string& address)>;

// At most this many notices go out for one document; a flood of URLs is no reason to flood peers.
inline constexpr std::size_t kMaxVastNoticesPerDocument = 64;

// The error codes the player sends.
inline constexpr std::string_view kVastWrapperLimitReached = "302";
inline constexpr std::string_view kVastNoAd = "303";
inline constexpr std::string_view kVastNothingPlayable = "400";

// The impressions of the in-line part, then of the wrapper part, in document order.
VastNotices impressionNotices(const Vast& vast, const VastAddressRule& mayCall);

// The error URLs of the in-line part, then of the wrapper part, each "[ERRORCODE]" replaced by
// the code; a text that is then no URL is skipped.
VastNotices errorNotices(const Vast& vast, std::string_view code, const VastAddressRule& mayCall);

// The root error URL of a response without ad, with code 303.
VastNotices noAdNotices(const Vast& vast, const VastAddressRule& mayCall);

// The tracking events of a creative shown now, with their delays. D is the creative's Duration,
// else the fallback unless its own duration is demanded (then nothing is planned).
VastNotices trackingNotices(const Vast::Creative& creative, double fallbackDuration, bool demandOwnDuration,
                            const VastAddressRule& mayCall);

// An answer to a notice counts as received from 200 to 299.
bool isVastNoticeSuccess(int status);

// The log line of a notice's answer; none for a success.
std::optional<std::string> vastNoticeAnswerLine(const VastNotice& notice, int status);

// When a creative ends, a pending event due less than a second before or after now still goes
// out; a later one is dropped.
bool firesWhenFlushed(double secondsUntilDue);

}  // namespace oblanto
