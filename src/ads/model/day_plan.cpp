/*
 * Sends a plan request to one of two planners and turns a finished plan into text that can be
 * compared. Elements become dated lines through planLines, and planDigest reduces those lines to
 * one hash, so two plans can be compared without holding both.
 */
#include "ads/model/day_plan.h"

#include "ads/model/auto_distributed_day.h"
#include "ads/model/broadcast_day.h"
#include "base/model/date_formatter.h"
#include "content/model/sigv4_signer.h"

namespace oblanto {

std::optional<AdAlgorithm> adAlgorithmFromString(const std::string& text) {
  if (text == "broadcastLoops") return AdAlgorithm::broadcastLoops;
  if (text == "autoDistributed") return AdAlgorithm::autoDistributed;
  return std::nullopt;
}

DayPlan planDay(AdAlgorithm algorithm, const PlanRequest& request) {
  return algorithm == AdAlgorithm::broadcastLoops ? planBroadcastDay(request) : planAutoDistributedDay(request);
}

DateFormatter planDateFormatter(const TimeZone& zone) {
  return DateFormatter("yyyy-MM-dd'T'HH:mm:ss.SSS", std::nullopt, zone);
}

std::vector<std::string> planLines(const std::vector<AdschedulerElement>& elements, const TimeZone& zone) {
  const DateFormatter formatter = planDateFormatter(zone);
  std::vector<std::string> lines;
  lines.reserve(elements.size());
  for (const auto& element : elements) lines.push_back(element.logDescription(formatter));
  return lines;
}

std::string planDigest(const std::vector<std::string>& lines) {
  std::string text;
  // The line feed marks where a line ends: without it "ab", "c" and "a", "bc" would give the same
  // digest.
  for (const auto& line : lines) text += line + "\n";
  return sha256Hex(text);
}

}  // namespace oblanto
