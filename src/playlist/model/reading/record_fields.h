#pragma once

// The keyed decoder for a record read once per content element (content, params, time, position,
// data): its keys are listed once while compiling, and one walk over an element's attributes and
// child elements puts each name the record knows in its key's place (names it does not know are
// passed over). A name finds its key through a perfect hash made while compiling: its length and
// four of its characters land on one slot, which holds its key or none, and one comparison
// confirms it. A read is then one array index, the reading rules those of KeyedReading:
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
      if (names_[k].empty() || names_[k].size() > 255) throw "a key is empty or too long";
      hashes_[k] = recordKeyHash(names_[k].data(), names_[k].size());
      for (std::size_t other = 0; other < k; ++other)
        if (hashes_[other] == hashes_[k]) throw "two keys hash alike: no slot can tell them apart";
      lengths_[k] = static_cast<std::uint8_t>(names_[k].size());
    }
    // A perfect hash: the first multiplier that gives every key a slot of its own.
    for (std::uint32_t seed = 0x9E3779B1u;; seed += 0x6A09E668u) {
      if (placeAll(seed)) {
        seed_ = seed;
        return;
      }
      table_ = {};
    }
  }

  // The place of a name met on an element, or kCount when the record has no such key: its length
  // and four of its characters choose one slot, which holds its key or none.
  [[gnu::always_inline]] std::size_t indexOf(const char* name) const {
    const std::size_t length = std::strlen(name);
    const std::uint32_t hash = recordKeyHash(name, length);
    const std::size_t entry = table_[slotOf(hash, seed_)];
    if (entry == 0) return N;
    const std::size_t k = entry - 1;
    if (hashes_[k] != hash || lengths_[k] != length || std::memcmp(name, names_[k].data(), length) != 0) return N;
    return k;
  }
  // The place of a key written in a decoder.
  consteval std::size_t at(std::string_view name) const {
    for (std::size_t k = 0; k < N; ++k)
      if (names_[k] == name) return k;
    throw "not a key of this record";
  }
  constexpr std::string_view name(std::size_t k) const { return names_[k]; }

 private:
  // Eight slots per key at least: a seed that separates every key is found in a few tries.
  static constexpr unsigned kTableBits = [] {
    unsigned bits = 4;
    while ((std::size_t{1} << bits) < 8 * N) ++bits;
    return bits;
  }();
  static constexpr std::size_t kTableSize = std::size_t{1} << kTableBits;
  static constexpr std::size_t slotOf(std::uint32_t hash, std::uint32_t seed) {
    return static_cast<std::uint32_t>(hash * seed) >> (32 - kTableBits);
  }
  consteval bool placeAll(std::uint32_t seed) {
    for (std::size_t k = 0; k < N; ++k) {
      std::uint8_t& entry = table_[slotOf(hashes_[k], seed)];
      if (entry != 0) return false;
      entry = static_cast<std::uint8_t>(k + 1);
    }
    return true;
  }

  std::array<std::string_view, N> names_{};
  std::array<std::uint32_t, N> hashes_{};
  std::array<std::uint8_t, N> lengths_{};
  std::uint32_t seed_ = 0;
  std::array<std::uint8_t, kTableSize> table_{};  // a key's place plus one; 0 is no key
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
      if (k < N && !met(k)) meet(k).meetAttribute(a);
    }
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      const std::size_t k = Keys.indexOf(child.name());
      if (k == N) continue;
      (met(k) ? places_.at[k] : meet(k)).meetElement(child);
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
