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

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "playlist/model/keyword.h"
#include "playlist/model/playlist_error.h"
#include "playlist/model/xml_value.h"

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
    const std::string text = v.text();
    if (auto value = keywordCase<E>(text)) return *value;
    failKeyword(v, text);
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
  static std::shared_ptr<T> read(const XmlValue& v) { return std::make_shared<T>(XmlRead<T>::read(v)); }
};

template <typename T>
concept XmlReadable = requires(const XmlValue& v) { XmlRead<T>::read(v); };

class KeyedNode {
 public:
  explicit KeyedNode(pugi::xml_node element) : element_(element) {}

  // The value of a scalar key: the attribute, else the first child element of that name.
  std::optional<XmlValue> find(std::string_view key) const;
  // The first child element of that name (record and list keys).
  std::optional<XmlValue> findElement(std::string_view key) const;
  // The first child element of that name when it holds something (the value of a record key).
  std::optional<XmlValue> findRecord(std::string_view key) const {
    auto element = findElement(key);
    if (element && !element->isKeyed()) return std::nullopt;
    return element;
  }
  bool contains(std::string_view key) const { return find(key).has_value(); }

  // Required: a missing key fails with keyNotFound, a malformed value with its error.
  template <XmlReadable T>
  T require(std::string_view key) const {
    const auto value = XmlRead<T>::scalar ? find(key) : findElement(key);
    if (!value) failMissing(key);
    return XmlRead<T>::read(*value);
  }

  // Optional: a missing key gives none; a present but malformed value fails.
  template <XmlReadable T>
  std::optional<T> optional(std::string_view key) const {
    const auto value = lookup<T>(key);
    if (!value) return std::nullopt;
    return XmlRead<T>::read(*value);
  }

  // Tolerant: a missing key or any failure while reading it gives none.
  template <XmlReadable T>
  std::optional<T> attempt(std::string_view key) const {
    try {
      return optional<T>(key);
    } catch (const PlaylistException&) {
      return std::nullopt;
    }
  }

  // The raw entries of the first wrapper named key; empty when it is absent or holds nothing.
  std::vector<XmlValue> entries(std::string_view key) const;

  // A wrapped list: none when the wrapper is absent or empty; an entry that fails fails the list.
  template <XmlReadable T>
  std::optional<std::vector<T>> optionalList(std::string_view key) const {
    const auto wrapper = findElement(key);
    if (!wrapper) return std::nullopt;
    auto values = wrapper->children();
    if (values.empty()) return std::nullopt;
    return readAll<T>(values);
  }

  // A required wrapped list: absent fails with keyNotFound, empty with valueNotFound.
  template <XmlReadable T>
  std::vector<T> list(std::string_view key) const {
    const auto wrapper = findElement(key);
    if (!wrapper) failMissing(key);
    auto values = wrapper->children();
    if (values.empty()) failEmptyList(*wrapper);
    return readAll<T>(values);
  }

  // A wrapped list whose absence or any failure gives the empty list.
  template <XmlReadable T>
  std::vector<T> listOrEmpty(std::string_view key) const {
    try {
      return optionalList<T>(key).value_or(std::vector<T>{});
    } catch (const PlaylistException&) {
      return {};
    }
  }

  // Every child element named key, in document order (lists without a wrapper).
  std::vector<XmlValue> repeatedElements(std::string_view key) const;
  template <XmlReadable T>
  std::vector<T> repeated(std::string_view key) const {
    return readAll<T>(repeatedElements(key));
  }

  // The node's own text content (the empty key); none when it has none.
  std::optional<std::string> ownText() const { return self().ownText(); }
  XmlValue self() const { return XmlValue(element_); }
  std::string path() const { return self().path(); }
  pugi::xml_node element() const { return element_; }

 private:
  template <typename T>
  std::optional<XmlValue> lookup(std::string_view key) const {
    return XmlRead<T>::scalar ? find(key) : findRecord(key);
  }
  template <typename T>
  static std::vector<T> readAll(const std::vector<XmlValue>& values) {
    std::vector<T> result;
    result.reserve(values.size());
    for (const auto& value : values) result.push_back(XmlRead<T>::read(value));
    return result;
  }
  [[noreturn]] void failMissing(std::string_view key) const;
  [[noreturn]] static void failEmptyList(const XmlValue& wrapper);

  pugi::xml_node element_;
};

}  // namespace oblanto
