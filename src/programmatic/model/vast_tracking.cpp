/*
 * Plans which addresses an ad server is called at, and after how many seconds, without calling
 * any. Each public planner picks its addresses from the parsed document and passes them through
 * one gate, which applies the caller's address rule and then the budget. What the gate turns away
 * becomes a log line beside the notices. The remaining functions judge the answer to a notice and
 * whether a pending one still goes out when its creative ends.
 */
#include "programmatic/model/vast_tracking.h"

#include <cmath>

#include "base/text.h"
#include "programmatic/model/vast_address.h"

namespace oblanto {
namespace {

// Adds a notice when its address may be called and the document's budget is not spent.
void add(VastNotices& out, const VastAddressRule& mayCall, const std::string& address, std::string label,
         double delay) {
  if (!mayCall(address)) {
    out.logLines.push_back("VAST: " + label + " address is no web address the player may call, not called: " + address);
    return;
  }
  // The budget counts the notices already in this result, so refused addresses use up none of it.
  if (out.notices.size() == kMaxVastNoticesPerDocument) {
    out.logLines.push_back("VAST: more than " + std::to_string(kMaxVastNoticesPerDocument) + " notices; " + label +
                           " not called: " + address);
    return;
  }
  out.notices.push_back({address, std::move(label), delay});
}

void addImpressions(VastNotices& out, const VastAddressRule& mayCall, const std::optional<Vast::InLine>& part) {
  if (!part || !part->Impression) return;
  for (const auto& impression : *part->Impression)
    if (impression.address) add(out, mayCall, *impression.address, "Impression", 0);
}

void addError(VastNotices& out, const VastAddressRule& mayCall, const std::optional<std::string>& text,
              std::string_view code) {
  if (!text) return;
  std::string filled = *text;
  static constexpr std::string_view kMacro = "[ERRORCODE]";
  // The search goes on behind the inserted code, so inserted text is not scanned again and the
  // loop ends. With code "303", "e=[ERRORCODE]" becomes "e=303".
  for (std::size_t at = filled.find(kMacro); at != std::string::npos; at = filled.find(kMacro, at + code.size()))
    filled.replace(at, kMacro.size(), code);
  // The URL check runs on the filled text, because that is the address to be called.
  if (const auto url = vastURL(filled)) add(out, mayCall, *url, "Error: " + std::string(code), 0);
}

// The delay of one event type for a creative of D seconds; none for types without a time.
std::optional<double> eventDelay(const Vast::TrackingEvent& event, double d, std::vector<std::string>& logLines) {
  // The event type must be present; trackingNotices checks it before calling.
  const std::string& type = *event.eventType;
  if (type == "start" || type == "creativeView") return 0.0;
  if (type == "firstQuartile") return 0.25 * d;
  if (type == "midpoint") return 0.5 * d;
  if (type == "thirdQuartile") return 0.75 * d;
  if (type == "complete") return d;
  if (type == "progress") {
    // A progress event with both a time and a percent goes by its time. With only a percent, 25 of
    // a 20 second creative gives 5 seconds.
    if (event.time) return *event.time;
    // A share outside the creative is no point of it.
    if (event.percent && *event.percent >= 0 && *event.percent <= 100) return d * *event.percent / 100;
    if (event.percent) {
      logLines.push_back("VAST: progress offset outside 0% to 100%: " + decimalText(*event.percent) + "%");
      return std::nullopt;
    }
    logLines.push_back("VAST: Unhandled progres Type");
    return std::nullopt;
  }
  logLines.push_back("VAST: Unhandled timingEvent Type: " + type);
  return std::nullopt;
}

}  // namespace

VastNotices impressionNotices(const Vast& vast, const VastAddressRule& mayCall) {
  VastNotices out;
  addImpressions(out, mayCall, vast.line);
  addImpressions(out, mayCall, vast.wrapper);
  return out;
}

VastNotices errorNotices(const Vast& vast, std::string_view code, const VastAddressRule& mayCall) {
  VastNotices out;
  if (vast.line) addError(out, mayCall, vast.line->Error, code);
  if (vast.wrapper) addError(out, mayCall, vast.wrapper->Error, code);
  return out;
}

VastNotices noAdNotices(const Vast& vast, const VastAddressRule& mayCall) {
  VastNotices out;
  addError(out, mayCall, vast.error, kVastNoAd);
  return out;
}

VastNotices trackingNotices(const Vast::Creative& creative, double fallbackDuration, bool demandOwnDuration,
                            const VastAddressRule& mayCall) {
  VastNotices out;
  if (!creative.Linear || !creative.Linear->events) return out;
  const auto& linear = *creative.Linear;
  // Without an own Duration the quartiles would rest on the fallback, so a caller that demands one
  // gets an empty plan, events at the start included.
  if (!linear.Duration && demandOwnDuration) return out;
  const double d = linear.Duration.value_or(fallbackDuration);
  for (const auto& event : *linear.events) {
    // An event lacking its type or address is passed over without a log line.
    if (!event.eventType || !event.address) continue;
    const auto delay = eventDelay(event, d, out.logLines);
    if (!delay) continue;
    // An infinite or NaN duration carries into the computed delays; they are stopped here, while
    // "start" and "creativeView" keep their fixed 0.
    if (!std::isfinite(*delay)) {
      out.logLines.push_back("VAST: " + *event.eventType + " has no finite time, not called");
      continue;
    }
    // A negative delay is raised to 0, which means at once.
    add(out, mayCall, *event.address, *event.eventType, std::max(*delay, 0.0));
  }
  return out;
}

bool isVastNoticeSuccess(int status) { return status >= 200 && status <= 299; }

std::optional<std::string> vastNoticeAnswerLine(const VastNotice& notice, int status) {
  if (isVastNoticeSuccess(status)) return std::nullopt;
  return "Vast notice for " + notice.label + " from " + notice.address + " responded with " + std::to_string(status);
}

// The limit is strict on both sides: 0.9 and -0.9 seconds fire, exactly 1 second does not.
bool firesWhenFlushed(double secondsUntilDue) { return std::abs(secondsUntilDue) < 1.0; }

}  // namespace oblanto
