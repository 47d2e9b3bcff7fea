#pragma once

// A news feed read from its bytes: RSS 0.9x/2.0, RSS 1.0 (RDF) and Atom as XML, JSON Feed as
// JSON. Only what the ticker maps is kept. Elements of other vocabularies are told apart by their
// namespace URI, never by the prefix a document happens to use.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace oblanto {

struct AtomEntry {
  std::optional<std::string> title;
  bool hasContent = false;
  std::optional<std::string> content;  // the content element's text; none when it holds no text
};

struct AtomFeed {
  std::vector<AtomEntry> entries;
};

struct RSSEnclosure {
  std::optional<std::string> url;
  std::optional<std::string> type;
};

struct RSSItem {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> contentEncoded;
  std::optional<RSSEnclosure> enclosure;
  std::vector<std::optional<std::string>> mediaContentURLs;  // one per media:content, in order
  // Filled by the loader for a video item before the item is mapped.
  std::optional<double> videoDuration;
};

struct RSSFeed {
  std::vector<RSSItem> items;
};

struct JSONFeedItem {
  std::optional<std::string> title;
  std::optional<std::string> contentText;
};

struct JSONFeed {
  std::optional<std::vector<JSONFeedItem>> items;
};

using ParsedFeed = std::variant<AtomFeed, RSSFeed, JSONFeed>;

struct FeedParseResult {
  std::optional<ParsedFeed> feed;
  std::string error;  // why there is no feed
};

// Never throws. A document that is not well-formed, declares entities, or is no feed of the
// three kinds fails with a reason.
FeedParseResult parseFeedDocument(std::string_view body);

}  // namespace oblanto
