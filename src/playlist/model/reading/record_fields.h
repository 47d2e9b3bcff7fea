#pragma once

// The keyed decoder for a record read once per content element (content, params, time, position,
// data): its keys are listed once while compiling, and one walk over an element's attributes and
// child elements puts each name the record knows in its key's place (names it does not know are
// passed over). A read is then one array index, the reading rules those of KeyedReading:
//
//   constexpr auto kTimeKeys = recordKeys("durationtype", "duration", ...);
//   const RecordFields<kTimeKeys> fields(value);  // an empty element fails: valueNotFound
//   t.duration = fields.require<float>("duration");  // a name not listed does not compile
//
// A key appears once in the list; records keep their reading order, so the first failure is the
// same whatever the order of the names in the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "playlist/model/reading/keyed_node.h"

namespace oblanto {

template <std::size_t N>
class RecordKeys {
 public:
  static constexpr std::size_t kCount = N;
  static_assert(N > 0 && N < 255, "a record's keys index a byte table");

  consteval explicit RecordKeys(const std::array<std::string_view, N>& names) : names_(names) {
    for (std::size_t k = 0; k < N; ++k) {
      for (std::size_t other = 0; other < k; ++other)
        if (names_[other] == names_[k]) throw "a key is listed twice";
      hashes_[k] = recordKeyHash(names_[k].data(), names_[k].size());
      std::size_t i = hashes_[k] & kMask;
      while (table_[i] != 0) i = (i + 1) & kMask;
      table_[i] = static_cast<std::uint8_t>(k + 1);
    }
  }

  // The place of a name met on an element, or kCount when the record has no such key.
  [[gnu::always_inline]] std::size_t indexOf(const char* name) const {
    const std::size_t length = std::strlen(name);
    const std::uint32_t hash = recordKeyHash(name, length);
    for (std::size_t i = hash & kMask;; i = (i + 1) & kMask) {
      const std::size_t entry = table_[i];
      if (entry == 0) return kCount;
      const std::size_t k = entry - 1;
      if (hashes_[k] == hash && names_[k] == std::string_view(name, length)) return k;
    }
  }
  // The place of a key written in a decoder.
  consteval std::size_t at(std::string_view name) const {
    for (std::size_t k = 0; k < N; ++k)
      if (names_[k] == name) return k;
    throw "not a key of this record";
  }
  constexpr std::string_view name(std::size_t k) const { return names_[k]; }

 private:
  // At most half full, so a probe ends soon; a byte per entry (the key's place plus one).
  static constexpr std::size_t kTableSize = [] {
    std::size_t size = 8;
    while (size < 2 * N) size *= 2;
    return size;
  }();
  static constexpr std::size_t kMask = kTableSize - 1;

  std::array<std::string_view, N> names_{};
  std::array<std::uint32_t, N> hashes_{};
  std::array<std::uint8_t, kTableSize> table_{};
};

template <typename... Names>
consteval auto recordKeys(const Names&... names) {
  return RecordKeys<sizeof...(Names)>(std::array<std::string_view, sizeof...(Names)>{std::string_view(names)...});
}

// A key of the record whose keys are `Keys`, found in the list while compiling.
template <const auto& Keys>
class FieldKey {
 public:
  template <std::size_t M>
  consteval FieldKey(const char (&text)[M]) : index_(Keys.at(std::string_view(text, M - 1))) {}

  std::size_t index() const { return index_; }
  std::string_view name() const { return Keys.name(index_); }

 private:
  std::size_t index_;
};

template <const auto& Keys>
class RecordFields : public KeyedReading<RecordFields<Keys>, FieldKey<Keys>> {
  static constexpr std::size_t N = std::remove_cvref_t<decltype(Keys)>::kCount;

 public:
  // Opens a value as this record: fails with valueNotFound when it holds nothing.
  explicit RecordFields(const XmlValue& value) : RecordFields(value.keyedElement()) {}
  // An element its reader has already found keyed.
  explicit RecordFields(pugi::xml_node element) : element_(element) {
    // Attributes first: when one element carries both, the attribute wins.
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
      const std::size_t k = Keys.indexOf(a.name());
      if (k < N && !met(k)) meet(k).attribute = a;
    }
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      const std::size_t k = Keys.indexOf(child.name());
      if (k == N) continue;
      KeyPlaces& at = met(k) ? places_.at[k] : meet(k);
      if (!at.element) at.element = child;
    }
  }

  [[gnu::always_inline]] const KeyPlaces* places(FieldKey<Keys> key) const {
    const std::size_t k = key.index();
    return (met_[k / 64] >> (k % 64) & 1u) ? &places_.at[k] : nullptr;
  }
  pugi::xml_node indexed() const { return element_; }

 private:
  bool met(std::size_t k) const { return (met_[k / 64] >> (k % 64) & 1u) != 0; }
  KeyPlaces& meet(std::size_t k) {
    met_[k / 64] |= std::uint64_t{1} << (k % 64);
    return *new (&places_.at[k]) KeyPlaces{};
  }

  // Room for every key's places, left unbuilt: a place is made when its key is met (a pugixml
  // handle's constructor is a call, and most keys are not met).
  union Places {
    Places() {}
    KeyPlaces at[N];
  };
  pugi::xml_node element_;
  std::array<std::uint64_t, (N + 63) / 64> met_{};
  Places places_;
};

}  // namespace oblanto
