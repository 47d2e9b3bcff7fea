#pragma once

// The one keyed decoder over pugixml. A record decoder states its keys and defaults:
//
//   TimeType TimeType::decode(const XmlValue& value) {
//     const KeyedNode node = value.keyed();          // an empty element fails: valueNotFound
//     TimeType t;
//     t.duration = node.require<float>("duration");  // missing: keyNotFound; "abc": typeMismatch
//     t.leading = node.optional<bool>("leading").value_or(false);  // missing: default; bad: fails
//     t.random = node.attempt<bool>("random").value_or(false);     // missing or bad: default
//     ...
//   }
//
// Reading rules (one place for all playlist records):
//   - keys match exactly, with case;
//   - a scalar key (std::string, bool, float, double, std::int64_t, std::int32_t, a KeywordEnum)
//     is an attribute or a child element of that name; when both are written, the attribute wins;
//   - a record key (a type with `static T decode(const XmlValue&)`, or std::shared_ptr of one) is
//     the first child element of that name; for an optional record an element that holds
//     nothing is no value (absent); a required one is handed to the record's decoder, which
//     fails it unless the record can be empty;
//   - a list key is a wrapper: the first child element of that name; its child elements, in
//     document order and whatever their names, are the entries; an absent or empty wrapper is
//     "no value found". Lists without a wrapper (repeated children of one name) use repeated();
//   - a choice list (entries chosen by element name) takes entries() and switches on name().
// Failures throw PlaylistException (playlist_error.h); use decodeCatching / decodeXml at the edge.

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "playlist/model/reading/built_by.h"
#include "playlist/model/reading/keyword.h"
#include "playlist/model/reading/playlist_error.h"
#include "playlist/model/reading/record_key.h"
#include "playlist/model/reading/record_pool.h"
#include "playlist/model/reading/shared_text.h"
#include "playlist/model/reading/sparse.h"
#include "playlist/model/reading/xml_value.h"

namespace oblanto {

template <typename T>
concept DecodableRecord = requires(const XmlValue& value) {
  { T::decode(value) } -> std::convertible_to<T>;
};

// How a value of type T is read from one XmlValue; `scalar` says where its key is looked up.
template <typename T>
struct XmlRead;

template <>
struct XmlRead<std::string> {
  static constexpr bool scalar = true;
  static std::string read(const XmlValue& v) { return v.text(); }
};
// A text held out of line: read in place and shared without a copy when an equal one is.
template <>
struct XmlRead<Sparse<std::string>> {
  static constexpr bool scalar = true;
  static Sparse<std::string> read(const XmlValue& v) {
    std::string storage;
    return Sparse<std::string>(v.textView(storage));
  }
};
template <TextLiteral Default>
struct XmlRead<SharedText<Default>> {
  static constexpr bool scalar = true;
  static SharedText<Default> read(const XmlValue& v) {
    std::string storage;
    return SharedText<Default>(v.textView(storage));
  }
};
template <>
struct XmlRead<bool> {
  static constexpr bool scalar = true;
  static bool read(const XmlValue& v) { return v.flag(); }
};
template <>
struct XmlRead<float> {
  static constexpr bool scalar = true;
  static float read(const XmlValue& v) { return v.float32(); }
};
template <>
struct XmlRead<double> {
  static constexpr bool scalar = true;
  static double read(const XmlValue& v) { return v.float64(); }
};
template <>
struct XmlRead<std::int64_t> {
  static constexpr bool scalar = true;
  static std::int64_t read(const XmlValue& v) { return v.int64(); }
};
template <>
struct XmlRead<std::int32_t> {
  static constexpr bool scalar = true;
  static std::int32_t read(const XmlValue& v) { return v.int32(); }
};

[[noreturn]] void failKeyword(const XmlValue& value, const std::string& text);

template <KeywordEnum E>
struct XmlRead<E> {
  static constexpr bool scalar = true;
  static E read(const XmlValue& v) {
    std::string storage;
    const std::string_view text = v.textView(storage);
    if (auto value = keywordCase<E>(text)) return *value;
    failKeyword(v, std::string(text));
  }
};

template <DecodableRecord T>
struct XmlRead<T> {
  static constexpr bool scalar = false;
  static T read(const XmlValue& v) { return T::decode(v); }
};

template <typename T>
struct XmlRead<std::shared_ptr<T>> {
  static constexpr bool scalar = XmlRead<T>::scalar;
  static std::shared_ptr<T> read(const XmlValue& v) {
    return makeRecord<T>(BuiltBy{[&] { return XmlRead<T>::read(v); }});
  }
};

template <typename T>
concept XmlReadable = requires(const XmlValue& v) { XmlRead<T>::read(v); };

// Where a key was met on one element: its first attribute and its first child element of that name.
// Each handle has its flag: asking a pugixml handle whether it is empty is a call into the library,
// and the reads ask it for every key met.
struct KeyPlaces {
  pugi::xml_attribute attribute = emptyHandle<pugi::xml_attribute>();
  pugi::xml_node element = emptyHandle<pugi::xml_node>();
  bool hasAttribute = false;
  bool hasElement = false;

  void meetAttribute(pugi::xml_attribute a) {
    if (hasAttribute) return;
    attribute = a;
    hasAttribute = true;
  }
  void meetElement(pugi::xml_node e) {
    if (hasElement) return;
    element = e;
    hasElement = true;
  }
};

namespace keyed_detail {
[[noreturn]] void failMissing(pugi::xml_node element, std::string_view key);
[[noreturn]] void failEmptyList(const XmlValue& wrapper);
std::vector<XmlValue> repeatedIn(pugi::xml_node element, std::string_view key);
}  // namespace keyed_detail

// The reading rules over an element whose names are indexed: `Index` answers where a `Key` was met
// (`const KeyPlaces* places(Key) const`, null when not at all) and which element it indexed.
template <typename Index, typename Key>
class KeyedReading {
 public:
  // The value of a scalar key: the attribute, else the first child element of that name.
  [[gnu::always_inline]] std::optional<XmlValue> find(Key key) const {
    const KeyPlaces* at = index().places(key);
    if (!at) return std::nullopt;
    return scalarAt(*at);
  }
  // The first child element of that name (record and list keys).
  [[gnu::always_inline]] std::optional<XmlValue> findElement(Key key) const {
    const KeyPlaces* at = index().places(key);
    if (!at || !at->hasElement) return std::nullopt;
    return XmlValue(at->element);
  }
  bool contains(Key key) const { return index().places(key) != nullptr; }

  // Required: a missing key fails with keyNotFound, a malformed value with its error.
  // The reads below go from the key's places to the value without an optional value between:
  // copied whole, it was read back in wider loads than it was written in, a stall on each key.
  template <XmlReadable T>
  [[gnu::always_inline]] T require(Key key) const {
    const KeyPlaces* at = index().places(key);
    if constexpr (XmlRead<T>::scalar) {
      if (!at) keyed_detail::failMissing(element(), key.name());
      return XmlRead<T>::read(scalarAt(*at));
    } else {
      if (!at || !at->hasElement) keyed_detail::failMissing(element(), key.name());
      return XmlRead<T>::read(XmlValue(at->element));
    }
  }

  // Optional: a missing key gives none; a present but malformed value fails.
  template <XmlReadable T>
  [[gnu::always_inline]] std::optional<T> optional(Key key) const {
    const KeyPlaces* at = index().places(key);
    if constexpr (XmlRead<T>::scalar) {
      if (!at) return std::nullopt;
      return XmlRead<T>::read(scalarAt(*at));
    } else {
      if (!at || !at->hasElement) return std::nullopt;
      const XmlValue value(at->element);
      if (!value.isKeyed()) return std::nullopt;  // a record's element holding nothing is none
      return XmlRead<T>::read(value);
    }
  }

  // Tolerant: a missing key or any failure while reading it gives none.
  template <XmlReadable T>
  std::optional<T> attempt(Key key) const {
    if (!contains(key)) return std::nullopt;
    try {
      return optional<T>(key);
    } catch (const PlaylistException&) {
      return std::nullopt;
    }
  }

  // The raw entries of the first wrapper named key; empty when it is absent or holds nothing.
  std::vector<XmlValue> entries(Key key) const {
    const auto wrapper = findElement(key);
    return wrapper ? wrapper->children() : std::vector<XmlValue>{};
  }

  // A wrapped list: none when the wrapper is absent or empty; an entry that fails fails the list.
  template <XmlReadable T>
  std::optional<std::vector<T>> optionalList(Key key) const {
    const auto wrapper = findElement(key);
    if (!wrapper) return std::nullopt;
    auto values = wrapper->children();
    if (values.empty()) return std::nullopt;
    return readAll<T>(values);
  }

  // A required wrapped list: absent fails with keyNotFound, empty with valueNotFound.
  template <XmlReadable T>
  std::vector<T> list(Key key) const {
    const auto wrapper = findElement(key);
    if (!wrapper) keyed_detail::failMissing(element(), key.name());
    auto values = wrapper->children();
    if (values.empty()) keyed_detail::failEmptyList(*wrapper);
    return readAll<T>(values);
  }

  // A wrapped list whose absence or any failure gives the empty list.
  template <XmlReadable T>
  std::vector<T> listOrEmpty(Key key) const {
    if (!findElement(key)) return {};
    try {
      return optionalList<T>(key).value_or(std::vector<T>{});
    } catch (const PlaylistException&) {
      return {};
    }
  }

  // Every child element named key, in document order (lists without a wrapper).
  std::vector<XmlValue> repeatedElements(Key key) const {
    if (!findElement(key)) return {};
    return keyed_detail::repeatedIn(element(), key.name());
  }
  template <XmlReadable T>
  std::vector<T> repeated(Key key) const {
    return readAll<T>(repeatedElements(key));
  }

  // The node's own text content (the empty key); none when it has none.
  std::optional<std::string> ownText() const { return self().ownText(); }
  XmlValue self() const { return XmlValue(element()); }
  std::string path() const { return self().path(); }
  pugi::xml_node element() const { return index().indexed(); }

 private:
  const Index& index() const { return static_cast<const Index&>(*this); }
  // A key met is met as an attribute, as a child element or as both; the attribute wins.
  [[gnu::always_inline]] XmlValue scalarAt(const KeyPlaces& at) const {
    return at.hasAttribute ? XmlValue(element(), at.attribute) : XmlValue(at.element);
  }
  template <typename T>
  static std::vector<T> readAll(const std::vector<XmlValue>& values) {
    std::vector<T> result;
    result.reserve(values.size());
    for (const auto& value : values) result.push_back(XmlRead<T>::read(value));
    return result;
  }
};

// Any element, any key (a record read rarely, or keys chosen while running).
class KeyedNode : public KeyedReading<KeyedNode, RecordKey> {
 public:
  // Indexes the element's attributes and child elements by name in one walk: a record looks up
  // every one of its keys, and most are not there, so each lookup is one probe of the index.
  explicit KeyedNode(pugi::xml_node element);
  // A copy carries the index (only the slots in use: the free ones were never written).
  KeyedNode(const KeyedNode& other);
  KeyedNode& operator=(const KeyedNode& other);

  [[gnu::always_inline]] const KeyPlaces* places(RecordKey key) const {
    const Slot* slot = lookup(key);
    return slot ? &slot->at : nullptr;
  }
  pugi::xml_node indexed() const { return element_; }

 private:
  // One name met on the element, and where.
  struct Slot {
    const char* name;
    std::uint32_t hash;
    std::uint32_t length;
    KeyPlaces at;
  };
  // Open addressing over a power-of-two table at most half full; most elements fit inline, whose
  // slots are marked used in a bit mask so that nothing needs clearing. A wide table's free slots
  // have no name.
  static constexpr std::size_t kInlineSlots = 16;
  // Room for the inline slots, left unbuilt: a slot is made when its name is met.
  union InlineSlots {
    InlineSlots() {}
    Slot slot[kInlineSlots];
  };
  bool wide() const { return !wide_.empty(); }
  const Slot* slotTable() const { return wide() ? wide_.data() : inline_.slot; }
  std::size_t capacity() const { return wide() ? wide_.size() : kInlineSlots; }
  bool used(const Slot* table, std::size_t i) const {
    return wide() ? table[i].name != nullptr : (inlineUsed_ >> i & 1u) != 0;
  }
  Slot& slotFor(const char* name, std::size_t length, std::uint32_t hash);
  void grow();
  // One bit per hash value modulo 64 of the names met: most keys a record asks for are not there,
  // and this answers them without a probe.
  static std::uint64_t hashBit(std::uint32_t hash) { return std::uint64_t{1} << (hash >> 26); }

  [[gnu::always_inline]] const Slot* lookup(RecordKey key) const {
    if (!(seen_ & hashBit(key.hash()))) return nullptr;
    const Slot* table = slotTable();
    const std::size_t mask = capacity() - 1;
    const std::string_view name = key.name();
    for (std::size_t i = key.hash() & mask;; i = (i + 1) & mask) {
      if (!used(table, i)) return nullptr;
      const Slot& slot = table[i];
      if (slot.hash == key.hash() && std::string_view(slot.name, slot.length) == name) return &slot;
    }
  }

  pugi::xml_node element_;
  std::uint64_t seen_ = 0;
  std::uint32_t inlineUsed_ = 0;
  std::uint32_t count_ = 0;  // names met
  InlineSlots inline_;
  std::vector<Slot> wide_;  // the table, once more names than fit inline are met
};

}  // namespace oblanto
