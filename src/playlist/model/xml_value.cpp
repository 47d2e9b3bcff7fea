/*
 * Gives typed access to a parsed XML tree, where a value is either an element or an attribute
 * together with the element that carries it. The typed readers get their trimmed text from
 * scalarText and pass it to the parsers for flags and numbers; a text that does not convert ends
 * in fail with the path of the value. KeyedNode looks up values by name among the attributes and
 * direct children of one element.
 */
#include "playlist/model/xml_value.h"

#include <cstring>

#include "core/base/text.h"
#include "playlist/model/keyed_node.h"
#include "playlist/model/playlist_error.h"
#include "playlist/model/text_forms.h"

namespace oblanto {
namespace {

bool hasElementChild(pugi::xml_node element) {
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) return true;
  return false;
}

// Joins the direct text and CDATA pieces untrimmed and leaves out text inside child elements, so
// "a", a child element and "c" give "ac". Callers trim the result.
std::string rawOwnText(pugi::xml_node element) {
  std::string text;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  return text;
}

// Short and single-line, for error messages.
std::string quoted(std::string_view text) {
  // The limit counts bytes; a text of 61 bytes shows its first 60 followed by "...".
  std::string shown(text.substr(0, 60));
  for (char& c : shown)
    if (c == '\n' || c == '\r') c = ' ';
  return "\"" + shown + (text.size() > 60 ? "...\"" : "\"");
}

}  // namespace

std::string_view XmlValue::name() const { return attribute_ ? attribute_.name() : element_.name(); }

// An attribute is not keyed, and neither is an element without attributes and child elements whose
// text is blank.
bool XmlValue::isKeyed() const {
  if (attribute_ || element_.type() != pugi::node_element) return false;
  if (element_.first_attribute() || hasElementChild(element_)) return true;
  return !trimmed(rawOwnText(element_)).empty();
}

KeyedNode XmlValue::keyed() const {
  if (!isKeyed()) fail(DecodingError::Kind::valueNotFound, path(), "expected a keyed record, found an empty value");
  return KeyedNode(element_);
}

// The word in "expected" goes into the error message alone. Attributes on the element do not
// matter, but a child element makes it no scalar.
std::string XmlValue::scalarText(const char* expected) const {
  if (attribute_) return std::string(trimmed(attribute_.value()));
  if (hasElementChild(element_))
    fail(DecodingError::Kind::typeMismatch, path(), std::string("expected ") + expected + ", found an element with children");
  // An empty element gives an empty string here, which text() returns as it is and the flag and
  // number readers refuse.
  return std::string(trimmed(rawOwnText(element_)));
}

std::string XmlValue::text() const { return scalarText("a text"); }

bool XmlValue::flag() const {
  const std::string text = scalarText("a flag");
  if (auto value = parseFlag(text)) return *value;
  // No return follows because fail does not come back; the same holds for the number readers
  // below.
  fail(DecodingError::Kind::typeMismatch, path(), "expected a flag, found " + quoted(text));
}

float XmlValue::float32() const {
  const std::string text = scalarText("a number");
  if (auto value = parseFloat32(text)) return *value;
  fail(DecodingError::Kind::typeMismatch, path(), "expected a 32-bit float, found " + quoted(text));
}

double XmlValue::float64() const {
  const std::string text = scalarText("a number");
  if (auto value = parseFloat64(text)) return *value;
  fail(DecodingError::Kind::typeMismatch, path(), "expected a 64-bit float, found " + quoted(text));
}

std::int64_t XmlValue::int64() const {
  const std::string text = scalarText("a number");
  if (auto value = parseInt64(text)) return *value;
  fail(DecodingError::Kind::typeMismatch, path(), "expected a 64-bit integer, found " + quoted(text));
}

std::int32_t XmlValue::int32() const {
  const std::string text = scalarText("a number");
  if (auto value = parseInt32(text)) return *value;
  fail(DecodingError::Kind::typeMismatch, path(), "expected a 32-bit integer, found " + quoted(text));
}

std::vector<XmlValue> XmlValue::children() const {
  std::vector<XmlValue> result;
  // An attribute has no children, and without this test those of its element would be returned.
  if (attribute_) return result;
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) result.emplace_back(child);
  return result;
}

// Unlike scalarText this accepts child elements beside the text, and it reports blank text as
// absent instead of as an empty string.
std::optional<std::string> XmlValue::ownText() const {
  if (attribute_ || element_.type() != pugi::node_element) return std::nullopt;
  // Kept in a named string because the trimmed view below points into it.
  const std::string raw = rawOwnText(element_);
  const std::string_view text = trimmed(raw);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::string XmlValue::path() const {
  std::string result;
  // Climbs until the document node, which is no element, and puts each name in front: a "slide" in
  // a "playlist" gives "playlist/slide", and its attribute "id" gives "playlist/slide@id".
  // Siblings of the same name share one path.
  for (pugi::xml_node node = element_; node && node.type() == pugi::node_element; node = node.parent())
    result = result.empty() ? std::string(node.name()) : std::string(node.name()) + "/" + result;
  if (attribute_) result += std::string("@") + attribute_.name();
  return result;
}

void failKeyword(const XmlValue& value, const std::string& text) {
  fail(DecodingError::Kind::typeMismatch, value.path(), "unknown keyword " + quoted(text));
}

std::optional<XmlValue> KeyedNode::find(std::string_view key) const {
  // Attributes are searched first, so an attribute hides a child element of the same name. Names
  // are compared exactly, with case.
  for (pugi::xml_attribute a = element_.first_attribute(); a; a = a.next_attribute())
    if (key == a.name()) return XmlValue(element_, a);
  return findElement(key);
}

std::optional<XmlValue> KeyedNode::findElement(std::string_view key) const {
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && key == child.name()) return XmlValue(child);
  return std::nullopt;
}

// Returns the child elements of the first element named by the key, whatever their own names. A
// missing wrapper and an empty one both give an empty list.
std::vector<XmlValue> KeyedNode::entries(std::string_view key) const {
  const auto wrapper = findElement(key);
  return wrapper ? wrapper->children() : std::vector<XmlValue>{};
}

// For lists without a wrapper: the matching elements are direct children of this one, kept in
// document order.
std::vector<XmlValue> KeyedNode::repeatedElements(std::string_view key) const {
  std::vector<XmlValue> result;
  for (pugi::xml_node child = element_.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && key == child.name()) result.emplace_back(child);
  return result;
}

void KeyedNode::failMissing(std::string_view key) const {
  fail(DecodingError::Kind::keyNotFound, path(), "no value for key \"" + std::string(key) + "\"");
}

void KeyedNode::failEmptyList(const XmlValue& wrapper) {
  fail(DecodingError::Kind::valueNotFound, wrapper.path(), "the list holds no entries");
}

}  // namespace oblanto
