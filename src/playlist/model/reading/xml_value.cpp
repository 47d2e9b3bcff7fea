/*
 * Reads typed values out of parsed XML nodes and indexes the attributes and child elements of a
 * record by name. A scalar read takes trimmed text from the attribute or the element, hands it to
 * a strict parser and, when that gives nothing, fails with the value's path. Opening a record
 * first checks that the element is keyed, then builds a KeyedNode, whose hash table starts in
 * inline slots and moves to a vector as it fills. Values and slots hold pugixml handles and name
 * pointers, so the XmlDocument has to outlive them.
 */
#include "playlist/model/reading/xml_value.h"

#include <cstring>
#include <new>

#include "base/text.h"
#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/playlist_error.h"

namespace oblanto {
namespace {

bool hasElementChild(pugi::xml_node element) {
  for (pugi::xml_node child = DomLinks::firstChild(element); refersTo(child); child = DomLinks::nextSibling(child))
    if (DomLinks::type(child) == pugi::node_element) return true;
  return false;
}

// Joins the direct text and CDATA children with nothing between them: ab<![CDATA[cd]]> gives
// "abcd". Text inside child elements is not included.
std::string rawOwnText(pugi::xml_node element) {
  std::string text;
  for (pugi::xml_node child = DomLinks::firstChild(element); refersTo(child); child = DomLinks::nextSibling(child))
    if (DomLinks::type(child) == pugi::node_pcdata || DomLinks::type(child) == pugi::node_cdata)
      text += DomLinks::value(child);
  return text;
}

// Short and single-line, for error messages.
std::string inQuotes(std::string_view text) {
  std::string shown(text.substr(0, 60));
  for (char& c : shown)
    if (c == '\n' || c == '\r') c = ' ';
  return "\"" + shown + (text.size() > 60 ? "...\"" : "\"");
}

}  // namespace

std::string_view XmlValue::name() const { return isAttribute_ ? DomLinks::name(attribute_) : DomLinks::name(element_); }

bool XmlValue::isKeyed() const {
  if (isAttribute_ || DomLinks::type(element_) != pugi::node_element) return false;
  // The cheap tests come first; text is joined only for an element with neither attribute nor
  // child element. Whitespace alone trims to nothing, so <a> </a> is not keyed.
  if (refersTo(DomLinks::firstAttribute(element_)) || hasElementChild(element_)) return true;
  return !trimmed(rawOwnText(element_)).empty();
}

pugi::xml_node XmlValue::keyedElement() const {
  if (!isKeyed()) fail(DecodingError::Kind::valueNotFound, path(), "expected a keyed record, found an empty value");
  return element_;
}

KeyedNode XmlValue::keyed() const { return KeyedNode(keyedElement()); }

std::string_view XmlValue::attributeText() const { return trimmed(DomLinks::value(attribute_)); }

// The returned view points into `storage`, so the caller must keep that string alive and unchanged
// while using the view.
std::string_view XmlValue::elementText(const char* expected, std::string& storage) const {
  if (hasElementChild(element_))
    fail(DecodingError::Kind::typeMismatch, path(), std::string("expected ") + expected + ", found an element with children");
  storage = rawOwnText(element_);
  return trimmed(storage);
}

// The view may point into the local `storage`, so the text is copied out before returning.
std::string XmlValue::anyText() const {
  std::string storage;
  return std::string(scalarText("a text", storage));
}

bool XmlValue::anyFlag() const {
  std::string storage;
  const std::string_view text = scalarText("a flag", storage);
  if (auto value = parseFlag(text)) return *value;
  fail(DecodingError::Kind::typeMismatch, path(), "expected a flag, found " + inQuotes(text));
}

float XmlValue::anyFloat32() const {
  std::string storage;
  const std::string_view text = scalarText("a number", storage);
  if (auto value = parseFloat32(text)) return *value;
  fail(DecodingError::Kind::typeMismatch, path(), "expected a 32-bit float, found " + inQuotes(text));
}

double XmlValue::anyFloat64() const {
  std::string storage;
  const std::string_view text = scalarText("a number", storage);
  if (auto value = parseFloat64(text)) return *value;
  fail(DecodingError::Kind::typeMismatch, path(), "expected a 64-bit float, found " + inQuotes(text));
}

std::int64_t XmlValue::int64() const {
  std::string storage;
  const std::string_view text = scalarText("a number", storage);
  if (auto value = parseInt64(text)) return *value;
  fail(DecodingError::Kind::typeMismatch, path(), "expected a 64-bit integer, found " + inQuotes(text));
}

std::int32_t XmlValue::int32() const {
  std::string storage;
  const std::string_view text = scalarText("a number", storage);
  if (auto value = parseInt32(text)) return *value;
  fail(DecodingError::Kind::typeMismatch, path(), "expected a 32-bit integer, found " + inQuotes(text));
}

std::vector<XmlValue> XmlValue::children() const {
  std::vector<XmlValue> result;
  // element_ is the owner when the value is an attribute; without this test the owner's children
  // would be returned as the attribute's.
  if (isAttribute_) return result;
  for (pugi::xml_node child = DomLinks::firstChild(element_); refersTo(child); child = DomLinks::nextSibling(child))
    if (DomLinks::type(child) == pugi::node_element) result.emplace_back(child);
  return result;
}

std::optional<std::string> XmlValue::ownText() const {
  if (isAttribute_ || element_.type() != pugi::node_element) return std::nullopt;
  const std::string raw = rawOwnText(element_);
  const std::string_view text = trimmed(raw);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Walks from the element up to the document node, which is not an element and ends the loop,
// putting each name in front: "time", "params/time", "group/params/time". An attribute starts from
// its owner and adds "@name" last. Siblings of the same name get the same path, as no index is
// written.
std::string XmlValue::path() const {
  std::string result;
  for (pugi::xml_node node = element_; node && node.type() == pugi::node_element; node = node.parent())
    result = result.empty() ? std::string(node.name()) : std::string(node.name()) + "/" + result;
  if (isAttribute_) result += std::string("@") + attribute_.name();
  return result;
}

void failKeyword(const XmlValue& value, const std::string& text) {
  fail(DecodingError::Kind::typeMismatch, value.path(), "unknown keyword " + inQuotes(text));
}

KeyedNode::KeyedNode(pugi::xml_node element) : element_(element) {
  // Attributes first: when one element carries both, the attribute wins.
  for (pugi::xml_attribute a = DomLinks::firstAttribute(element_); refersTo(a); a = DomLinks::nextAttribute(a)) {
    const char* name = DomLinks::name(a);
    const std::size_t length = std::strlen(name);
    // The slot keeps the name pointer, not a copy. A later child element of the same name finds
    // this same slot.
    Slot& slot = slotFor(name, length, recordKeyHash(name, length));
    slot.at.meetAttribute(a);
  }
  for (pugi::xml_node child = DomLinks::firstChild(element_); refersTo(child); child = DomLinks::nextSibling(child)) {
    if (DomLinks::type(child) != pugi::node_element) continue;
    const char* name = DomLinks::name(child);
    const std::size_t length = std::strlen(name);
    Slot& slot = slotFor(name, length, recordKeyHash(name, length));
    slot.at.meetElement(child);
  }
}

// Only slots marked in inlineUsed_ have been constructed; the others are raw storage and must not
// be read. The marks stay set after growth, so the old inline slots are copied too, although
// slotFor then works in wide_.
KeyedNode::KeyedNode(const KeyedNode& other)
    : element_(other.element_),
      seen_(other.seen_),
      inlineUsed_(other.inlineUsed_),
      count_(other.count_),
      wide_(other.wide_) {
  for (std::size_t i = 0; i < kInlineSlots; ++i)
    if (inlineUsed_ >> i & 1u) new (&inline_.slot[i]) Slot(other.inline_.slot[i]);
}

KeyedNode& KeyedNode::operator=(const KeyedNode& other) {
  if (this == &other) return *this;
  element_ = other.element_;
  seen_ = other.seen_;
  inlineUsed_ = other.inlineUsed_;
  count_ = other.count_;
  wide_ = other.wide_;
  // New slots are built over the old ones without running a destructor, so Slot must never own
  // anything that needs releasing.
  for (std::size_t i = 0; i < kInlineSlots; ++i)
    if (inlineUsed_ >> i & 1u) new (&inline_.slot[i]) Slot(other.inline_.slot[i]);
  return *this;
}

// Finds the slot of a name or adds an empty one, probing linearly from the hash. The mask works
// only while the capacity is a power of two. The reference is good until a later call grows the
// table, so the constructor uses it at once.
KeyedNode::Slot& KeyedNode::slotFor(const char* name, std::size_t length, std::uint32_t hash) {
  const std::string_view wanted(name, length);
  for (;;) {
    Slot* table = wide() ? wide_.data() : inline_.slot;
    const std::size_t mask = capacity() - 1;
    std::size_t i = hash & mask;
    for (; used(table, i); i = (i + 1) & mask) {
      Slot& slot = table[i];
      // The hash is compared first to spare most text comparisons; the name still decides, since
      // different names can share a hash.
      if (slot.hash == hash && std::string_view(slot.name, slot.length) == wanted) return slot;
    }
    // Here i is the free slot that ended the probe. At most half the slots are filled, so a probe
    // always meets a free one: a table of 8 takes a fourth name (2 * 4 <= 8), while a fifth (10 >
    // 8) makes it grow to 16. A name already present returned above and never causes growth.
    if (2 * (count_ + 1) <= capacity()) {
      ++count_;
      seen_ |= hashBit(hash);
      if (!wide()) inlineUsed_ |= 1u << i;
      return *new (&table[i]) Slot{name, hash, static_cast<std::uint32_t>(length), {}};
    }
    grow();  // full enough: probe again in a table twice the size
  }
}

void KeyedNode::grow() {
  // A null name marks a free slot in the wide table.
  std::vector<Slot> table(capacity() * 2, Slot{nullptr, 0, 0, {}});
  const std::size_t mask = table.size() - 1;
  // `old` may point into wide_, so wide_ is replaced only after the last slot has been moved.
  const Slot* old = slotTable();
  for (std::size_t n = 0; n < capacity(); ++n) {
    if (!used(old, n)) continue;
    // The mask is one bit wider, so every slot is placed anew: hash 13 sat at 5 of 8 and goes to
    // 13 of 16. The names are already distinct, so only a free place is sought.
    std::size_t i = old[n].hash & mask;
    while (table[i].name) i = (i + 1) & mask;
    table[i] = old[n];
  }
  wide_ = std::move(table);
}

namespace keyed_detail {

// Walks the element's children again to give every match in document order; attributes are passed
// over, and no match gives an empty vector.
std::vector<XmlValue> repeatedIn(pugi::xml_node element, std::string_view key) {
  std::vector<XmlValue> result;
  for (pugi::xml_node child = DomLinks::firstChild(element); refersTo(child); child = DomLinks::nextSibling(child))
    if (DomLinks::type(child) == pugi::node_element && key == DomLinks::name(child)) result.emplace_back(child);
  return result;
}

// A missing value has no path of its own, so the error carries the record's path and names the key
// in its message.
void failMissing(pugi::xml_node element, std::string_view key) {
  fail(DecodingError::Kind::keyNotFound, XmlValue(element).path(), "no value for key \"" + std::string(key) + "\"");
}

void failEmptyList(const XmlValue& wrapper) {
  fail(DecodingError::Kind::valueNotFound, wrapper.path(), "the list holds no entries");
}

}  // namespace keyed_detail

}  // namespace oblanto
