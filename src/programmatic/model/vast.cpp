/*
 * Decodes a VAST ad response into plain records and writes media files as JSON. Vast::decode
 * checks the size, parses the XML and walks down from the root through the first Ad to its InLine
 * and Wrapper, with one small reader function per kind of element. These readers share vastValue
 * for single values and repeated for lists. Size and XML errors stop the decode, while a missing
 * or unusable value further down does not.
 */
#include "programmatic/model/vast.h"

#include <pugixml.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>

#include "base/logging/log.h"
#include "base/number_text.h"
#include "base/text.h"
#include "programmatic/model/vast_address.h"
#include "programmatic/model/vast_time.h"

namespace oblanto {
namespace {

// Character data and CDATA sections, each piece trimmed by itself, joined without separator, so a
// URL written on lines of its own inside CDATA reads clean.
std::string ownText(pugi::xml_node element) {
  std::string text;
  for (pugi::xml_node child : element.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += trimmed(child.value());
  }
  return text;
}

// The value N of an element: its first child element N, else its attribute N.
std::optional<std::string> vastValue(pugi::xml_node element, const char* name) {
  // A child that is present but empty still wins and gives an empty string, so the attribute is
  // not consulted.
  if (pugi::xml_node child = element.child(name)) return ownText(child);
  if (pugi::xml_attribute attribute = element.attribute(name)) return std::string(trimmed(attribute.value()));
  return std::nullopt;
}

// Plain decimal integers only: "1920.0" and "1920px" are none, as is one beyond int.
std::optional<int> vastInteger(const std::optional<std::string>& text) {
  return text ? parseInt32(*text) : std::nullopt;
}

std::optional<std::string> urlValue(pugi::xml_node element, const char* name) {
  const auto text = vastValue(element, name);
  return text ? vastURL(*text) : std::nullopt;
}

// Every child element named N, in document order, up to the list limit.
template <typename Read>
auto repeated(pugi::xml_node element, const char* name, Read read) {
  // The element type follows from what the reader returns; the call inside decltype is not
  // executed.
  std::vector<decltype(read(element))> values;
  for (pugi::xml_node child = element.child(name); child; child = child.next_sibling(name)) {
    // Tested before reading, so exactly 1000 elements pass without a warning and the 1001st ends
    // the loop.
    if (values.size() == Vast::kMaxListEntries) {
      LOG_WARNING("VAST: more than {} {} elements in {}; the rest is ignored", Vast::kMaxListEntries, name,
                  element.name());
      break;
    }
    values.push_back(read(child));
  }
  return values;
}

Vast::VastImpression readImpression(pugi::xml_node element) {
  Vast::VastImpression impression;
  impression.id = vastValue(element, "id");
  // The address is the element's own text, not a named value. An impression whose address is
  // unusable still stays in the list.
  impression.address = vastURL(ownText(element));
  return impression;
}

Vast::TrackingEvent readTracking(pugi::xml_node element) {
  Vast::TrackingEvent event;
  event.eventType = vastValue(element, "event");
  // One offset text fills both fields as parseVastOffset gives them; without an offset both stay
  // absent.
  if (const auto offset = vastValue(element, "offset")) {
    const VastOffset parsed = parseVastOffset(*offset);
    event.time = parsed.time;
    event.percent = parsed.percent;
  }
  event.address = vastURL(ownText(element));
  return event;
}

Vast::VastMedia readMedia(pugi::xml_node element) {
  Vast::VastMedia media;
  media.type = vastValue(element, "type");
  media.width = vastInteger(vastValue(element, "width"));
  media.height = vastInteger(vastValue(element, "height"));
  media.bitrate = vastInteger(vastValue(element, "bitrate"));
  media.id = vastValue(element, "id");
  media.delivery = vastValue(element, "delivery");
  media.address = vastURL(ownText(element));
  return media;
}

Vast::Creative readCreative(pugi::xml_node element) {
  Vast::Creative creative;
  // A missing sequence and one that is no plain integer both become 0, so the two cannot be told
  // apart afterwards.
  creative.sequence = vastInteger(vastValue(element, "sequence")).value_or(0);
  // A creative without a Linear child is kept in the list with its Linear field absent.
  if (pugi::xml_node linear = element.child("Linear")) {
    Vast::Creative::VastLinear record;
    if (const auto duration = vastValue(linear, "Duration")) record.Duration = parseVastTime(*duration);
    // An existing but empty TrackingEvents gives an empty list, while a missing one leaves the
    // field absent; MediaFiles works the same way.
    if (pugi::xml_node events = linear.child("TrackingEvents")) record.events = repeated(events, "Tracking", readTracking);
    if (pugi::xml_node files = linear.child("MediaFiles")) record.files = repeated(files, "MediaFile", readMedia);
    creative.Linear = std::move(record);
  }
  return creative;
}

// Reads InLine and Wrapper alike; names that one of them does not carry stay absent.
Vast::InLine readInLine(pugi::xml_node element) {
  Vast::InLine line;
  line.AdSystem = vastValue(element, "AdSystem");
  line.AdTitle = vastValue(element, "AdTitle");
  line.VASTAdTagURI = urlValue(element, "VASTAdTagURI");
  line.Description = vastValue(element, "Description");
  // Impressions have no wrapper element that could show an empty list, so none found is stored as
  // absent.
  if (auto impressions = repeated(element, "Impression", readImpression); !impressions.empty())
    line.Impression = std::move(impressions);
  line.Error = vastValue(element, "Error");
  if (pugi::xml_node creatives = element.child("Creatives")) {
    Vast::InLine::VastCreatives record;
    record.CreativeList = repeated(creatives, "Creative", readCreative);
    line.Creatives = std::move(record);
  }
  return line;
}

}  // namespace

std::optional<Vast> Vast::decode(std::string_view document, std::string* failure) {
  const auto fail = [&](std::string reason) -> std::optional<Vast> {
    // Callers may pass no place for the reason. On success the string is left untouched.
    if (failure) *failure = std::move(reason);
    return std::nullopt;
  };
  // Checked before parsing, so an oversized document costs no parse. A document of exactly the
  // limit is accepted.
  if (document.size() > kMaxDocumentBytes)
    return fail("the document is larger than " + std::to_string(kMaxDocumentBytes) + " bytes");
  // Default options: the five standard entities only, no DTD, so neither an entity bomb nor an
  // external entity is expanded.
  pugi::xml_document xml;
  const pugi::xml_parse_result parsed = xml.load_buffer(document.data(), document.size(), pugi::parse_default);
  if (!parsed) return fail(std::string("not XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset));
  // The name of the root element is not checked: other well-formed XML decodes to a Vast whose
  // fields are mostly or wholly absent.
  const pugi::xml_node root = xml.document_element();
  if (!root) return fail("the document has no root element");

  Vast vast;
  if (pugi::xml_node ad = root.child("Ad")) {
    vast.adId = vastValue(ad, "id");
    // Both fields are filled if an Ad holds both elements, so the caller decides which one to use.
    if (pugi::xml_node line = ad.child("InLine")) vast.line = readInLine(line);
    if (pugi::xml_node wrapper = ad.child("Wrapper")) vast.wrapper = readInLine(wrapper);
  }
  // This looks at the root's own child or attribute; an Error inside an InLine or Wrapper lands in
  // that record instead.
  vast.error = vastValue(root, "Error");
  return vast;
}

void to_json(nlohmann::json& j, const Vast::VastMedia& media) {
  // Starting from an object makes a media file without any value come out as an empty object and
  // not as null.
  j = nlohmann::json::object();
  // A generic lambda, since the fields are optional strings as well as optional integers.
  const auto put = [&](const char* name, const auto& value) {
    if (value) j[name] = *value;
  };
  put("type", media.type);
  put("width", media.width);
  put("height", media.height);
  put("bitrate", media.bitrate);
  put("id", media.id);
  put("delivery", media.delivery);
  put("address", media.address);
}

}  // namespace oblanto
