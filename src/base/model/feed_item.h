#pragma once

#include <optional>
#include <string>

namespace oblanto {

// One entry of a news feed in the player's own form, whatever feed format it came from. The
// constructor cleans title and text for a ticker line; the feed parsers fill the other fields.
class FeedItem {
 public:
  FeedItem(std::optional<std::string> title, std::optional<std::string> text);

  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::optional<std::string> text;  // without markup
  std::optional<std::string> author;
  std::optional<std::string> imageURL;
  std::optional<std::string> videoURL;
  std::optional<double> duration;  // seconds
};

}  // namespace oblanto
