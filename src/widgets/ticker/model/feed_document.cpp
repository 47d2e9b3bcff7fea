/*
 * Decides by the first non-blank byte whether a body is JSON or XML and reads it into an AtomFeed,
 * RSSFeed or JSONFeed. For XML, the root's local name and namespace choose the reader, and the
 * readers match child elements by the same pair. Failures travel as a FeedParseResult with a
 * reason and no feed; exceptions are turned into one in parseFeedDocument(). Nodes, and the views
 * into them, live only as long as the document in parseXml(), so the readers copy what they keep
 * into strings.
 */
#include "widgets/ticker/model/feed_document.h"

#include <pugixml.hpp>

#include <nlohmann/json.hpp>

#include <cstring>
#include <sstream>

#include "base/text.h"

namespace oblanto {
namespace {

// Compared as exact strings, so a final "#" or "/" counts; only the media namespace is also
// accepted without its slash, in readItem().
constexpr std::string_view kAtom10 = "http://www.w3.org/2005/Atom";
constexpr std::string_view kAtom03 = "http://purl.org/atom/ns#";
constexpr std::string_view kRDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kRSS10 = "http://purl.org/rss/1.0/";
constexpr std::string_view kRSS090 = "http://my.netscape.com/rdf/simple/0.9/";
constexpr std::string_view kContent = "http://purl.org/rss/1.0/modules/content/";
constexpr std::string_view kMediaRSS = "http://search.yahoo.com/mrss/";
// Nesting deeper than any feed needs is refused before it is built.
constexpr int kMaxJsonDepth = 64;

// "media:content" gives "content"; a name without a colon is returned whole. The view points into
// the document.
std::string_view localName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace URI of an element, from the nearest declaration of its prefix.
std::string_view namespaceOf(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const auto colon = name.find(':');
  // For "media:content" the declaration sought is "xmlns:media"; for a name without a prefix it is
  // "xmlns".
  std::string attribute = colon == std::string_view::npos ? std::string("xmlns")
                                                          : "xmlns:" + std::string(name.substr(0, colon));
  // Going from the element up to the root lets the innermost declaration win, as XML scoping asks.
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    if (pugi::xml_attribute a = n.attribute(attribute.c_str())) return a.value();
  }
  return {};
}

bool is(const pugi::xml_node& node, std::string_view local, std::string_view ns) {
  return node.type() == pugi::node_element && localName(node) == local && namespaceOf(node) == ns;
}

bool isOneOf(const pugi::xml_node& node, std::string_view local, std::initializer_list<std::string_view> spaces) {
  // The cheap name test comes first, so that the walk up the tree is made only for elements that
  // could match.
  if (node.type() != pugi::node_element || localName(node) != local) return false;
  const std::string_view ns = namespaceOf(node);
  for (std::string_view s : spaces)
    if (ns == s) return true;
  return false;
}

// The character data directly inside an element (text and CDATA sections, joined).
std::optional<std::string> textOf(const pugi::xml_node& node) {
  std::string text;
  bool any = false;
  for (pugi::xml_node child : node.children()) {
    // "a<![CDATA[b]]>c" gives "abc"; text inside child elements is not collected.
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
      any = true;
    }
  }
  // By default pugixml drops text that is only whitespace, so a title of blanks has no text, like
  // an empty element. An empty CDATA section, though, gives an empty string.
  if (!any) return std::nullopt;
  return text;
}

// Atom's inline XHTML: the markup inside the wrapping div, as text.
std::optional<std::string> xhtmlOf(const pugi::xml_node& node) {
  pugi::xml_node inner = node;
  // Takes the first child element. If that is no div, the children of the node itself are printed.
  pugi::xml_node div = node.find_child([](const pugi::xml_node& c) { return c.type() == pugi::node_element; });
  if (div && localName(div) == "div") inner = div;
  std::ostringstream out;
  bool any = false;
  for (pugi::xml_node child : inner.children()) {
    // Raw format adds no indentation or line breaks. pugixml writes attributes in double quotes,
    // so src='x' comes out as src="x", the form that the image search in mapAtomFeed() looks for.
    child.print(out, "", pugi::format_raw | pugi::format_no_declaration);
    any = true;
  }
  if (!any) return std::nullopt;
  return out.str();
}

std::optional<std::string> atomTextOf(const pugi::xml_node& node) {
  // A missing type reads as an empty string and goes to textOf(). Escaped HTML does too: the
  // parser has already decoded it into markup text.
  if (std::string_view(node.attribute("type").value()) == "xhtml") return xhtmlOf(node);
  return textOf(node);
}

std::optional<std::string> attributeOf(const pugi::xml_node& node, const char* name) {
  if (pugi::xml_attribute a = node.attribute(name)) return std::string(a.value());
  return std::nullopt;
}

AtomFeed readAtom(const pugi::xml_node& feed, std::string_view ns) {
  AtomFeed out;
  for (pugi::xml_node entry : feed.children()) {
    // Entries must have the namespace of the feed element, so the two Atom versions are not mixed.
    if (!is(entry, "entry", ns)) continue;
    AtomEntry e;
    for (pugi::xml_node field : entry.children()) {
      // The first title wins. One without text becomes an empty string, which also keeps a later
      // title from replacing it.
      if (!e.title && is(field, "title", ns)) {
        e.title = atomTextOf(field);
        if (!e.title) e.title = std::string();
      } else if (!e.hasContent && is(field, "content", ns)) {
        // Records that the element is there, apart from its text: mapAtomFeed() keeps an entry
        // without a content element but drops one whose content holds no text.
        e.hasContent = true;
        e.content = atomTextOf(field);
        if (e.content && e.content->empty()) e.content.reset();
      }
    }
    out.entries.push_back(std::move(e));
  }
  return out;
}

// The fields of one RSS item, whatever the item's own namespace (none in RSS 2.0, RSS 1.0's in
// RDF): the core fields share the item's namespace.
RSSItem readItem(const pugi::xml_node& item) {
  const std::string_view own = namespaceOf(item);
  RSSItem r;
  // A media element without a url still adds an empty slot, because the mapping looks only at the
  // first slot and positions must not shift.
  auto addMedia = [&r](const pugi::xml_node& media) { r.mediaContentURLs.push_back(attributeOf(media, "url")); };
  for (pugi::xml_node field : item.children()) {
    if (field.type() != pugi::node_element) continue;
    const std::string_view ns = namespaceOf(field);
    const std::string_view local = localName(field);
    // In RSS 2.0 the item has no namespace, so a title from an extension with a declared prefix
    // does not pass for the item's own.
    if (ns == own) {
      if (local == "title" && !r.title) {
        // An element without text is stored as an empty string, which keeps it distinct from a
        // missing one and makes later duplicates be ignored.
        r.title = textOf(field).value_or(std::string());
      } else if (local == "description" && !r.description) {
        r.description = textOf(field).value_or(std::string());
      } else if (local == "enclosure" && !r.enclosure) {
        r.enclosure = RSSEnclosure{attributeOf(field, "url"), attributeOf(field, "type")};
      }
    } else if (ns == kContent && local == "encoded" && !r.contentEncoded) {
      r.contentEncoded = textOf(field).value_or(std::string());
    } else if (ns == kMediaRSS || ns == kMediaRSS.substr(0, kMediaRSS.size() - 1)) {
      // Reached with either spelling of the media namespace; the members of a group must use the
      // same spelling as the group.
      if (local == "content") {
        addMedia(field);
      } else if (local == "group") {
        for (pugi::xml_node member : field.children())
          if (member.type() == pugi::node_element && localName(member) == "content" &&
              namespaceOf(member) == ns)
            addMedia(member);
      }
    }
  }
  return r;
}

RSSFeed readRSS(const pugi::xml_node& root) {
  RSSFeed out;
  const std::string_view own = namespaceOf(root);
  pugi::xml_node channel;
  for (pugi::xml_node c : root.children())
    if (c.type() == pugi::node_element && localName(c) == "channel" && namespaceOf(c) == own) {
      channel = c;
      break;
    }
  // RSS 2.0 keeps items in the channel; RSS 0.9x and some generators put them beside it.
  for (const pugi::xml_node& parent : {channel, root}) {
    // The channel is null when the feed has none. When both places hold items, those in the
    // channel come first.
    if (!parent) continue;
    for (pugi::xml_node item : parent.children())
      if (item.type() == pugi::node_element && localName(item) == "item" && namespaceOf(item) == own)
        out.items.push_back(readItem(item));
  }
  return out;
}

// RSS 1.0 puts items beside the channel, in a namespace other than the RDF root's, so they are
// matched against the RSS namespaces and not the root's own.
RSSFeed readRDF(const pugi::xml_node& root) {
  RSSFeed out;
  for (pugi::xml_node item : root.children())
    if (isOneOf(item, "item", {kRSS10, kRSS090})) out.items.push_back(readItem(item));
  return out;
}

FeedParseResult fail(std::string reason) { return FeedParseResult{std::nullopt, std::move(reason)}; }

// A missing key and a value that is no string both give no text, so a number as title does not
// fail the feed.
std::optional<std::string> jsonText(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return validUtf8(it->get<std::string>());
}

FeedParseResult parseJson(std::string_view body) {
  bool tooDeep = false;
  // The parser calls this as it meets values. Returning false discards the value, and once tooDeep
  // is set everything that follows is discarded too, so a deep document is not built up.
  nlohmann::json::parser_callback_t guard = [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > kMaxJsonDepth) tooDeep = true;
    return !tooDeep;
  };
  // The final false turns parse exceptions off: malformed input gives a discarded value instead.
  nlohmann::json doc = nlohmann::json::parse(body.begin(), body.end(), guard, false);
  // Tested before is_discarded(), because the guard's own refusals can leave a discarded document
  // and would then be reported as bad syntax.
  if (tooDeep) return fail("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  if (doc.is_discarded()) return fail("not well-formed JSON");
  if (!doc.is_object()) return fail("not a JSON Feed: the document is no object");
  auto version = jsonText(doc, "version");
  if (!version || version->find("jsonfeed.org/version/") == std::string::npos)
    return fail("not a JSON Feed: no jsonfeed.org version");
  JSONFeed feed;
  auto items = doc.find("items");
  if (items != doc.end() && items->is_array()) {
    // An array, even an empty one, sets the optional. Without an array it stays unset and the feed
    // still parses, with nothing to show.
    feed.items.emplace();
    for (const auto& item : *items) {
      if (!item.is_object()) continue;
      feed.items->push_back(JSONFeedItem{jsonText(item, "title"), jsonText(item, "content_text")});
    }
  }
  return FeedParseResult{ParsedFeed{std::move(feed)}, {}};
}

// pugixml reads UTF-8 and UTF-16/32 by their marks; a Latin-1 declaration is taken at its word.
pugi::xml_encoding declaredEncoding(std::string_view body) {
  // Only the first 200 bytes are searched, in lower case so that the encoding's spelling does not
  // matter. In UTF-16 the characters are two bytes wide, so no declaration is found and pugixml
  // detects the encoding itself.
  const std::string head = lowerAscii(body.substr(0, std::min<std::size_t>(body.size(), 200)));
  const auto decl = head.find("<?xml");
  if (decl == std::string::npos) return pugi::encoding_auto;
  const auto end = head.find("?>", decl);
  // If the declaration does not end within those bytes, all that is left of them is searched.
  const std::string_view d = std::string_view(head).substr(decl, end == std::string::npos ? std::string::npos : end - decl);
  if (d.find("iso-8859-1") != std::string_view::npos || d.find("latin1") != std::string_view::npos ||
      d.find("windows-1252") != std::string_view::npos)
    return pugi::encoding_latin1;
  return pugi::encoding_auto;
}

FeedParseResult parseXml(std::string_view body) {
  pugi::xml_document doc;
  // pugixml leaves the doctype out of the tree by default; parse_doctype keeps the node that the
  // entity check below needs.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_doctype, declaredEncoding(body));
  if (!parsed)
    return fail("not well-formed XML at byte " + std::to_string(parsed.offset) + ": " + parsed.description());
  for (pugi::xml_node node : doc.children()) {
    // Entities are never expanded; a document that defines some is not a plain feed.
    if (node.type() == pugi::node_doctype && std::strstr(node.value(), "ENTITY") != nullptr)
      return fail("the document defines entities");
  }
  pugi::xml_node root = doc.document_element();
  if (!root) return fail("the document has no element");
  const std::string_view ns = namespaceOf(root);
  const std::string_view local = localName(root);
  // The namespace is passed on so that entries and fields are matched in the version the root
  // declares.
  if (local == "feed" && (ns == kAtom10 || ns == kAtom03)) return FeedParseResult{ParsedFeed{readAtom(root, ns)}, {}};
  if (local == "rss" && ns.empty()) return FeedParseResult{ParsedFeed{readRSS(root)}, {}};
  if (local == "RDF" && ns == kRDF) return FeedParseResult{ParsedFeed{readRDF(root)}, {}};
  return fail("not a feed: the document element is <" + validUtf8(root.name()) + ">");
}

}  // namespace

FeedParseResult parseFeedDocument(std::string_view body) {
  // The blank skipping below does not cover a UTF-8 byte order mark, so with the mark left in
  // place a JSON feed would go to the XML parser.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  const auto first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return fail("the answer is empty");
  try {
    // A top-level array also goes to parseJson(), which refuses it as no object, a clearer reason
    // than an XML syntax error.
    if (body[first] == '{' || body[first] == '[') return parseJson(body);
    return parseXml(body);
  } catch (const std::exception& e) {
    return fail(std::string("unreadable feed: ") + e.what());
  }
}

}  // namespace oblanto
