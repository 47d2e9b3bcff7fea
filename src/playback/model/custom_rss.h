#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/model/clock.h"
#include "playlist/model/reading/playlist_error.h"

namespace oblanto {

class XmlValue;

// An item's media file. The wire keys keep their spelling ("lenght").
struct CustomRSSEnclosure {
  std::optional<std::string> url;
  std::optional<std::int64_t> lenght;  // a missing key counts as 0; an unreadable one is absent
  std::optional<std::string> type;     // a MIME type such as "video/mp4"

  static CustomRSSEnclosure decode(const XmlValue& value);
};

// One entry of the feed: a media file with its texts and, optionally, its display time.
struct CustomRSSItem {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::optional<std::string> link;
  std::optional<std::string> guid;
  std::optional<bool> isPermaLink;
  std::optional<std::vector<std::string>> category;
  std::optional<std::string> pubDate;
  std::optional<CustomRSSEnclosure> enclosure;
  std::optional<double> duration;  // seconds

  static CustomRSSItem decode(const XmlValue& value);
};

// The RSS-shaped document that a dynamic component plays. Decoding is tolerant: a field that is
// missing or cannot be read is absent; only a body that is no XML document, or a root element
// that holds nothing, fails. Keys keep their spelling ("lastBildDate", "manageingEdior").
struct CustomRSS {
  std::optional<std::string> version;
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> link;
  std::optional<std::string> description;
  std::optional<std::string> language;
  std::optional<std::string> pubDate;
  std::optional<TimePoint> lastBildDate;  // seconds since 1970 on the wire
  std::optional<std::string> docs;
  std::optional<std::string> generator;
  std::optional<std::string> manageingEdior;
  std::optional<std::string> webMaster;
  // An item that cannot be read is left out with a log line; the others stay.
  std::optional<std::vector<CustomRSSItem>> item;

  static CustomRSS decode(const XmlValue& value);
  static Decoded<CustomRSS> decodeDocument(std::string_view text);
};

}  // namespace oblanto
