#pragma once

// How a ticker turns its "url" setting and a parsed feed into news items.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/model/feed_item.h"
#include "widgets/ticker/model/feed_document.h"

namespace oblanto {

using FeedItems = std::vector<std::shared_ptr<FeedItem>>;

// Only an absolute http or https address, made of characters a URL may hold, is fetched as a
// feed; any other text is a literal list (so "a-b-c" is three items, not a failed fetch).
bool isFeedAddress(std::string_view text);

// The cut character: the first character (not byte) of the setting, "-" when it is absent or empty.
std::string tickerSeparator(const std::optional<std::string>& setting);

// The pieces between separators, empty ones dropped, each an item whose title is the piece as cut.
FeedItems literalFeedItems(std::string_view text, std::string_view separator);

// The picture address after the first `src="` of a text: the first non-empty piece between
// double quotes that follows it.
std::optional<std::string> imageAfterMarker(std::string_view text);

// The address of an RSS item's video as the item will carry it (the enclosure URL encoded for a
// query), when the item gets a video at all.
std::optional<std::string> rssVideoAddress(const RSSItem& item, bool feedImagesVisible);

// The items of a feed, in document order, by the rules of its kind.
FeedItems mapAtomFeed(const AtomFeed& feed);
FeedItems mapRSSFeed(const RSSFeed& feed, bool feedImagesVisible);
FeedItems mapJSONFeed(const JSONFeed& feed);
FeedItems mapFeed(const ParsedFeed& feed, bool feedImagesVisible);

// A single item is listed twice (the same record), so stepping through the list shows it again.
void applySingleItemRule(FeedItems& items);

}  // namespace oblanto
