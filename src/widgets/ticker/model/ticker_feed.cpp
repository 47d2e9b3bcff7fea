/*
 * Turns parsed feeds, and plain text cut at a separator, into the ticker's items. mapFeed() picks
 * the mapper by the variant's type, and each mapper walks its entries in order, passes their text
 * through validUtf8() and gives an item at most one picture or video. The loader calls
 * rssVideoAddress() before the mapping and mapRSSFeed() calls it again, so the two must agree on
 * which items carry a video.
 */
#include "widgets/ticker/model/ticker_feed.h"

#include <cctype>

#include "base/encoding.h"
#include "base/text.h"

namespace oblanto {
namespace {

// RFC 3986 characters, with "%" for escapes; anything else (blanks, quotes, non-ASCII) is no URL.
bool urlCharacter(unsigned char c) {
  // The parameter is unsigned because std::isalnum is undefined for negative values.
  if (std::isalnum(c)) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
}

// Length of the UTF-8 sequence a lead byte opens (1 for a stray byte).
std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  // 0xE2 opens three bytes; 0xF8 and above fit no sequence and count as one.
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::optional<std::string> clean(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return validUtf8(*text);
}

std::shared_ptr<FeedItem> cleanedItem(const std::optional<std::string>& title, const std::optional<std::string>& text) {
  return std::make_shared<FeedItem>(clean(title), clean(text));
}

}  // namespace

bool isFeedAddress(std::string_view text) {
  std::size_t rest = 0;
  if (text.size() > 7 && equalsIgnoringAsciiCase(text.substr(0, 7), "http://")) {
    rest = 7;
  } else if (text.size() > 8 && equalsIgnoringAsciiCase(text.substr(0, 8), "https://")) {
    rest = 8;
  } else {
    return false;
  }
  // Without a delimiter the count is npos less a few, which substr cuts to the end of the text.
  const std::string_view authority = text.substr(rest, text.find_first_of("/?#", rest) - rest);
  const std::string_view host = authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
  if (host.empty() || host.front() == ':') return false;
  for (unsigned char c : text)
    if (!urlCharacter(c)) return false;
  return true;
}

std::string tickerSeparator(const std::optional<std::string>& setting) {
  if (!setting || setting->empty()) return "-";
  // Only the first character of the setting is used: "**" gives "*". The minimum covers a sequence
  // cut short, such as a lone three-byte lead.
  const std::size_t n = std::min(utf8Length(static_cast<unsigned char>(setting->front())), setting->size());
  return setting->substr(0, n);
}

FeedItems literalFeedItems(std::string_view text, std::string_view separator) {
  FeedItems items;
  auto add = [&items](std::string_view piece) {
    if (piece.empty()) return;
    auto item = std::make_shared<FeedItem>(std::nullopt, std::nullopt);
    item->title = validUtf8(piece);
    items.push_back(std::move(item));
  };
  // An empty separator would be found at the same position again and again, and the loop would not
  // end.
  if (separator.empty()) separator = "-";
  std::size_t start = 0;
  // "a-b--c" gives a, b and c: the empty piece between the two dashes is dropped by add().
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    add(text.substr(start, at - start));
    start = at + separator.size();
  }
  add(text.substr(start));
  return items;
}

std::optional<std::string> imageAfterMarker(std::string_view text) {
  constexpr std::string_view kMarker = "src=\"";
  const auto at = text.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at + kMarker.size());
  // Cutting at every quote and dropping empty pieces: the first piece is the text up to the next
  // quote once leading quotes are skipped.
  const auto begin = rest.find_first_not_of('"');
  if (begin == std::string_view::npos) return std::nullopt;
  rest = rest.substr(begin);
  // Without a closing quote the piece runs to the end of the text.
  std::string piece(rest.substr(0, rest.find('"')));
  if (piece.empty()) return std::nullopt;
  return validUtf8(piece);
}

std::optional<std::string> rssVideoAddress(const RSSItem& item, bool feedImagesVisible) {
  if (!feedImagesVisible) return std::nullopt;
  // mapRSSFeed() shows such a first media address as the picture, ahead of the enclosure, so there
  // is no video to read.
  if (!item.mediaContentURLs.empty() && item.mediaContentURLs.front()) return std::nullopt;
  if (!item.enclosure || !item.enclosure->url || !item.enclosure->type) return std::nullopt;
  if (item.enclosure->type->find("image/") != std::string::npos) return std::nullopt;
  // An exact match: other capitals or added parameters make it no video.
  if (*item.enclosure->type != "video/mp4") return std::nullopt;
  // The query-allowed set: unreserved characters and !$&'()*+,/:;=?@ (an existing "%" is encoded again).
  return percentEncode(validUtf8(*item.enclosure->url), "!$&'()*+,/:;=?@");
}

FeedItems mapAtomFeed(const AtomFeed& feed) {
  FeedItems items;
  for (const AtomEntry& entry : feed.entries) {
    auto item = cleanedItem(entry.title, entry.content);
    if (!entry.hasContent) {
      items.push_back(std::move(item));
      continue;
    }
    // An entry whose content has no text, or no image marker, is dropped. One with the marker
    // stays even if no address can be read after it.
    if (!entry.content) continue;
    const auto at = entry.content->find("src=\"");
    if (at == std::string::npos) continue;
    item->imageURL = imageAfterMarker(*entry.content);
    items.push_back(std::move(item));
  }
  return items;
}

FeedItems mapRSSFeed(const RSSFeed& feed, bool feedImagesVisible) {
  FeedItems items;
  for (const RSSItem& rss : feed.items) {
    auto item = cleanedItem(rss.title, rss.description);
    if (feedImagesVisible) {
      // The branches below set the precedence: first media address, image enclosure, MP4
      // enclosure, then the first image in the encoded content. An audio enclosure matches none of
      // the enclosure cases, so the encoded content is still searched.
      const bool hasEnclosure = rss.enclosure && rss.enclosure->url && rss.enclosure->type;
      if (!rss.mediaContentURLs.empty() && rss.mediaContentURLs.front()) {
        item->imageURL = validUtf8(*rss.mediaContentURLs.front());
      } else if (hasEnclosure && rss.enclosure->type->find("image/") != std::string::npos) {
        item->imageURL = validUtf8(*rss.enclosure->url);
      } else if (hasEnclosure && *rss.enclosure->type == "video/mp4") {
        // The earlier branches have ruled out each case in which this call returns nothing, so the
        // address is present.
        item->videoURL = rssVideoAddress(rss, true);
        // Stays empty when the probe failed or the loader ran out of time.
        item->duration = rss.videoDuration;
      } else if (rss.contentEncoded) {
        item->imageURL = imageAfterMarker(*rss.contentEncoded);
      }
    }
    // No RSS item is dropped; with feed images off it simply carries its texts alone.
    items.push_back(std::move(item));
  }
  return items;
}

FeedItems mapJSONFeed(const JSONFeed& feed) {
  FeedItems items;
  if (!feed.items) return items;
  for (const JSONFeedItem& entry : *feed.items) items.push_back(cleanedItem(entry.title, entry.contentText));
  return items;
}

FeedItems mapFeed(const ParsedFeed& feed, bool feedImagesVisible) {
  if (const auto* atom = std::get_if<AtomFeed>(&feed)) return mapAtomFeed(*atom);
  if (const auto* rss = std::get_if<RSSFeed>(&feed)) return mapRSSFeed(*rss, feedImagesVisible);
  // The variant has three alternatives, so a JSONFeed is what remains.
  return mapJSONFeed(std::get<JSONFeed>(feed));
}

void applySingleItemRule(FeedItems& items) {
  // A lone item is listed twice, for example [a] becomes [a, a]; empty and longer lists stay as
  // they are.
  if (items.size() == 1) items.push_back(items.front());
}

}  // namespace oblanto
