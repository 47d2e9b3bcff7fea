/*
 * Adds a timestamp to an ad tag address, strips it again, and picks the media file whose shape is
 * closest to a target. The address functions work on the text alone and treat "#" as the end of
 * the query.
 */
#include "programmatic/model/vast_ad_tag.h"

#include <cmath>
#include <limits>

namespace oblanto {

std::string adTagRequestURL(std::string_view adTag, std::int64_t millisecondsSince1970) {
  const std::size_t hash = adTag.find('#');
  // A "?" inside the fragment does not count as a query: "a?x=1#f" at time 5 becomes
  // "a?x=1&ts=5#f".
  const std::string_view head = adTag.substr(0, hash);
  std::string url(head);
  url += head.find('?') == std::string_view::npos ? "?ts=" : "&ts=";
  url += std::to_string(millisecondsSince1970);
  if (hash != std::string_view::npos) url += adTag.substr(hash);
  return url;
}

std::string adTagWithoutTimestamp(std::string_view adTag) {
  const std::size_t hash = adTag.find('#');
  const std::size_t question = adTag.find('?');
  // Without a query there is nothing to strip, but the fragment is dropped here too.
  if (question == std::string_view::npos || question > hash) return std::string(adTag.substr(0, hash));
  std::string url(adTag.substr(0, question));
  const std::string_view query = adTag.substr(question + 1, hash == std::string_view::npos ? hash : hash - question - 1);
  char separator = '?';
  // Empty pairs vanish along with "ts", so "a?ts=5&x=1&&y=2#f" gives "a?x=1&y=2".
  for (std::size_t start = 0; start <= query.size();) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string_view pair = query.substr(start, end - start);
    if (!pair.empty() && pair != "ts" && !pair.starts_with("ts=")) {
      url += separator;
      url += pair;
      separator = '&';
    }
    start = end + 1;
  }
  return url;
}

std::optional<std::size_t> bestMediaIndex(const std::vector<Vast::VastMedia>& files, double targetAspect) {
  std::optional<std::size_t> chosen;
  double best = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& file = files[i];
    // Leaves out sizes that would divide by zero or make no aspect ratio.
    if (!file.width || !file.height || *file.width <= 0 || *file.height <= 0) continue;
    if (!file.address || !file.type) continue;
    const double distance = std::abs(targetAspect - static_cast<double>(*file.width) / *file.height);
    // The strict comparison keeps the earlier file on a tie: for a target of 1.5, 300x200 at
    // distance 0 beats 400x200 at 0.5.
    if (distance < best) {
      best = distance;
      chosen = i;
    }
  }
  return chosen;
}

}  // namespace oblanto
