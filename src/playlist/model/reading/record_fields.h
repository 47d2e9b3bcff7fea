#pragma once

// The keyed decoder for a record read once per content element (content, params, time, position,
// data): its keys are listed once while compiling, in its reading order, and one walk over an
// element's attributes and child elements hands each name the record knows to the record, by its
// key's place in the list (names it does not know are passed over; see RecordWalk below). A name
// finds its key through a perfect hash made while compiling: its length and four of its
// characters land on one slot, which holds its key or none, and one comparison confirms it.
//
//   constexpr auto kTimeKeys = recordKeys("durationtype", "duration", ...);
//   case kTimeKeys.at("duration"): ...  // a name not listed does not compile

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "base/equal_bytes.h"
#include "playlist/model/reading/dom_links.h"
#include "playlist/model/reading/keyed_node.h"

namespace oblanto {

// A set of a record's keys, by their places in its list.
template <std::size_t N>
struct KeySet {
  std::array<std::uint64_t, (N + 63) / 64> bits{};
  constexpr bool has(std::size_t k) const { return (bits[k / 64] >> (k % 64) & 1u) != 0; }
};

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
      if (names_[k].find('\0') != std::string_view::npos) throw "a key holds a zero character";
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
    if (hashes_[k] != hash || lengths_[k] != length || !equalBytes(name, names_[k].data(), length)) return N;
    return k;
  }
  // The place of a key written in a decoder.
  consteval std::size_t at(std::string_view name) const { return placeOf(name); }
  constexpr std::string_view name(std::size_t k) const { return names_[k]; }
  // Some of the keys, as a set (the keys a walk indexes, those a record requires).
  template <typename... Names>
  consteval KeySet<N> set(const Names&... names) const {
    KeySet<N> keys;
    for (std::string_view name : std::array<std::string_view, sizeof...(Names)>{std::string_view(names)...}) {
      const std::size_t k = placeOf(name);
      keys.bits[k / 64] |= std::uint64_t{1} << (k % 64);
    }
    return keys;
  }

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
  constexpr std::size_t placeOf(std::string_view name) const {
    for (std::size_t k = 0; k < N; ++k)
      if (names_[k] == name) return k;
    throw "not a key of this record";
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

// The order in which the names of one kind of record came last: after each key (or at the start,
// N), the key met next. Files are written by tools that keep one order, so a name is most often
// the key that followed the one before last time, and confirming that costs less than finding it.
// Each thread keeps its own: shared by the threads of a decode, each guess one of them corrected
// took the table from the others' caches, and the threads of a large group's decode spent a tenth
// more processor time than one thread's work, waiting for the table at every name.
template <const auto& Keys>
class KeyOrder {
  static constexpr std::size_t N = std::remove_cvref_t<decltype(Keys)>::kCount;

 public:
  // The place of `name`, met after the key at `previous` (N at the start); kCount when the record
  // has no such key.
  [[gnu::always_inline]] static std::size_t placeOf(std::size_t previous, const char* name) {
    std::uint8_t& guess = next_[previous];
    const std::size_t guessed = std::size_t{guess} - 1;  // none: beyond N
    if (guessed < N && kIs[guessed](name)) return guessed;
    const std::size_t k = Keys.indexOf(name);
    if (k < N) guess = static_cast<std::uint8_t>(k + 1);
    return k;
  }

 private:
  // Whether a name met on an element is key k, its characters compared with the key's as written
  // in the code, a character at a time so that a shorter name is never read past its end: a loop
  // over a key chosen while running cost more than the rest of finding the key.
  template <std::size_t k>
  static bool is(const char* name) {
    static constexpr std::string_view key = Keys.name(k);
    return [name]<std::size_t... i>(std::index_sequence<i...>) {
      return ((name[i] == key[i]) && ...) && name[key.size()] == '\0';
    }
    (std::make_index_sequence<key.size()>{});
  }
  static constexpr auto kIs = []<std::size_t... k>(std::index_sequence<k...>) {
    return std::array<bool (*)(const char*), N>{&is<k>...};
  }
  (std::make_index_sequence<N>{});

  static inline thread_local std::array<std::uint8_t, N + 1> next_{};  // a key's place plus one; 0 is none
};

// The one-pass decoder of such a record: one walk over the element's attributes and child elements
// hands each key the record knows to the record as it is met, by its place in the list, once:
// a scalar key its attribute, else its first child element (so the attribute wins). The keys in
// `Indexed` (records, lists, keys read in more than one way) are not handed over: their places
// are kept, and the record reads them after the walk with the reading rules of KeyedReading.
//
//   const RecordWalk<kTimeKeys, kTimeIndexed, kTimeRequired> node(value, [&](std::size_t key, const XmlValue& v) {
//     switch (key) {
//       case kTimeKeys.at("duration"): t.duration = readAs<float>(v); break;
//       ...
//     }
//   });
//   node.settle();  // the first failure in the record's order, if any
//
// The record's list is its reading order: a value that fails to read while walking, or a key of
// `Required` the walk did not meet, fails the record, and of several such failures the one
// earliest in the list is the one reported, whatever the order of the file. A read of an indexed
// key first reports any failure earlier in the list, so a record that reads its indexed keys in
// list order fails exactly as one that reads every key in turn.
template <const auto& Keys, const auto& Indexed, const auto& Required>
class RecordWalk : public KeyedReading<RecordWalk<Keys, Indexed, Required>, FieldKey<Keys>> {
  static constexpr std::size_t N = std::remove_cvref_t<decltype(Keys)>::kCount;

 public:
  // Opens a value as this record (an empty element fails: valueNotFound) and walks it; `visit`
  // is called as visit(std::size_t key, const XmlValue& value).
  template <typename Visit>
  RecordWalk(const XmlValue& value, Visit&& visit) : element_(value.element()) {
    if (value.isAttribute()) value.keyedElement();  // fails: an attribute is no record
    bool keyed = false;
    std::size_t previous = N;  // the key met last, for the guess at the next
    // Attributes first: when one element carries both, the attribute wins.
    for (pugi::xml_attribute a = DomLinks::firstAttribute(element_); refersTo(a); a = DomLinks::nextAttribute(a)) {
      keyed = true;
      const std::size_t k = KeyOrder<Keys>::placeOf(previous, DomLinks::name(a));
      if (k == N) continue;
      previous = k;
      if (met(k)) continue;
      if (Indexed.has(k)) {
        meet(k).meetAttribute(a);
      } else {
        mark(k);
        hand(k, XmlValue(element_, a), visit);
      }
    }
    for (pugi::xml_node child = DomLinks::firstChild(element_); refersTo(child); child = DomLinks::nextSibling(child)) {
      if (DomLinks::type(child) != pugi::node_element) continue;
      keyed = true;
      const std::size_t k = KeyOrder<Keys>::placeOf(previous, DomLinks::name(child));
      if (k == N) continue;
      previous = k;
      if (Indexed.has(k)) {
        (met(k) ? places_.at[k] : meet(k)).meetElement(child);
      } else if (!met(k)) {
        mark(k);
        hand(k, XmlValue(child), visit);
      }
    }
    // Nothing met: a record only when it has text of its own.
    if (!keyed) value.keyedElement();
    for (std::size_t w = 0; w < met_.size(); ++w) {
      const std::uint64_t missing = Required.bits[w] & ~Indexed.bits[w] & ~met_[w];
      if (!missing) continue;
      const std::size_t k = w * 64 + static_cast<std::size_t>(__builtin_ctzll(missing));
      if (k < problem_) {
        problem_ = k;
        failure_ = nullptr;
      }
      break;
    }
  }

  // Fails with the first failure of the walk, if any.
  void settle() const {
    if (problem_ < N) raise();
  }

  [[gnu::always_inline]] const KeyPlaces* places(FieldKey<Keys> key) const {
    const std::size_t k = key.index();
    if (problem_ < k) raise();  // read in turn, the record would have failed before this key
    return met(k) && Indexed.has(k) ? &places_.at[k] : nullptr;
  }
  pugi::xml_node indexed() const { return element_; }

 private:
  bool met(std::size_t k) const { return (met_[k / 64] >> (k % 64) & 1u) != 0; }
  void mark(std::size_t k) { met_[k / 64] |= std::uint64_t{1} << (k % 64); }
  KeyPlaces& meet(std::size_t k) {
    mark(k);
    return *new (&places_.at[k]) KeyPlaces{};
  }
  template <typename Visit>
  [[gnu::always_inline]] void hand(std::size_t k, const XmlValue& value, Visit& visit) {
    try {
      visit(k, value);
    } catch (const PlaylistException&) {
      if (k < problem_) {
        problem_ = k;
        failure_ = std::current_exception();
      }
    }
  }
  [[noreturn]] void raise() const {
    if (failure_) std::rethrow_exception(failure_);
    keyed_detail::failMissing(element_, Keys.name(problem_));
  }

  // Room for the indexed keys' places, left unbuilt: a place is made when its key is met.
  union Places {
    Places() {}
    KeyPlaces at[N];
  };
  pugi::xml_node element_;
  std::array<std::uint64_t, (N + 63) / 64> met_{};
  std::size_t problem_ = N;     // the first key in the list that failed or is missing; N for none
  std::exception_ptr failure_;  // its failure; none when it is missing
  Places places_;
};

// A scalar read while walking: the value as T by the reading rules; `tolerantRead` gives none
// where the value does not read.
template <XmlReadable T>
[[gnu::always_inline]] inline T readAs(const XmlValue& value) {
  return XmlRead<T>::read(value);
}
template <XmlReadable T>
std::optional<T> tolerantRead(const XmlValue& value) {
  try {
    return XmlRead<T>::read(value);
  } catch (const PlaylistException&) {
    return std::nullopt;
  }
}

}  // namespace oblanto
