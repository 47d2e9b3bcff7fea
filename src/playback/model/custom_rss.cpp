/*
 * Decodes a feed's XML into CustomRSS with its items and their enclosures. CustomRSS::decode()
 * goes down into the channel and decodes each item, which in turn decodes its enclosure. Fields
 * are mostly optional, so a value that is not obtained stays unset and does not stop the decoding.
 */
#include "playback/model/custom_rss.h"

#include <cmath>

#include "base/logging/log.h"
#include "base/number_text.h"
#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/xml_document.h"

namespace oblanto {
namespace {

std::optional<std::vector<std::string>> texts(const std::vector<XmlValue>& values) {
  std::vector<std::string> out;
  try {
    for (const XmlValue& v : values) out.push_back(v.text());
  } catch (const PlaylistException&) {
    // One unreadable value discards the whole list, so a category list is either complete or
    // unset.
    return std::nullopt;
  }
  return out;
}

// A keyed element of that name, none when absent or not a record.
std::optional<KeyedNode> nested(const KeyedNode& node, std::string_view key) {
  const auto element = node.findElement(key);
  if (!element || !element->isKeyed()) return std::nullopt;
  return element->keyed();
}

}  // namespace

CustomRSSEnclosure CustomRSSEnclosure::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  CustomRSSEnclosure e;
  e.url = node.attempt<std::string>("url");
  e.lenght = parseInt64(node.attempt<std::string>("lenght").value_or("0"));
  e.type = node.attempt<std::string>("type");
  return e;
}

CustomRSSItem CustomRSSItem::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  CustomRSSItem item;
  item.title = node.attempt<std::string>("title");
  item.author = node.attempt<std::string>("author");
  item.description = node.attempt<std::string>("description");
  item.link = node.attempt<std::string>("link");
  // The guid carries both a text of its own and isPermaLink, so it is read as a node; if it is not
  // a keyed element, both fields stay unset.
  if (const auto guid = nested(node, "guid")) {
    item.guid = guid->ownText();
    item.isPermaLink = guid->attempt<bool>("isPermaLink");
  }
  const auto categories = node.repeatedElements("category");
  if (!categories.empty()) item.category = texts(categories);
  item.pubDate = node.attempt<std::string>("pubDate");
  if (const auto enclosure = node.findElement("enclosure"); enclosure && enclosure->isKeyed())
    item.enclosure = CustomRSSEnclosure::decode(*enclosure);
  item.duration = node.attempt<double>("duration");
  return item;
}

CustomRSS CustomRSS::decode(const XmlValue& value) {
  const KeyedNode root = value.keyed();
  CustomRSS rss;
  rss.version = root.attempt<std::string>("version");
  const auto channel = nested(root, "channel");
  // A feed without a usable channel is not an error: the result then holds only the version.
  if (!channel) return rss;
  rss.title = channel->attempt<std::string>("title");
  rss.author = channel->attempt<std::string>("author");
  rss.link = channel->attempt<std::string>("link");
  rss.description = channel->attempt<std::string>("description");
  rss.language = channel->attempt<std::string>("language");
  rss.pubDate = channel->attempt<std::string>("pubDate");
  // NaN and infinity are kept out because converting them to an integer tick count is undefined.
  if (const auto seconds = channel->attempt<double>("lastBildDate"); seconds && std::isfinite(*seconds))
    rss.lastBildDate = TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(*seconds)));
  rss.docs = channel->attempt<std::string>("docs");
  rss.generator = channel->attempt<std::string>("generator");
  rss.manageingEdior = channel->attempt<std::string>("manageingEdior");
  rss.webMaster = channel->attempt<std::string>("webMaster");
  const auto items = channel->repeatedElements("item");
  // Without items the field stays unset, which loadMediaFiles() takes as nothing to add. If every
  // item fails, it holds an empty list, with the same outcome there.
  if (!items.empty()) {
    std::vector<CustomRSSItem> read;
    for (const XmlValue& element : items) {
      // Each item is decoded on its own: if the second of three fails, the first and third are
      // kept in feed order.
      auto decoded = decodeCatching([&] { return CustomRSSItem::decode(element); });
      if (decoded) read.push_back(std::move(decoded).value());
      else LOG_WARNING("feed item {} cannot be read, left out: {}", element.path(), decoded.description());
    }
    rss.item = std::move(read);
  }
  return rss;
}

Decoded<CustomRSS> CustomRSS::decodeDocument(std::string_view text) { return decodeXml<CustomRSS>(text); }

}  // namespace oblanto
