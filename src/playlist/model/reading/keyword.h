#pragma once

// Closed enumerations written in the playlist as keywords. Each enumeration specialises
// KeywordTable with its keywords in declaration order (the ordinal is the index):
//
//   template <> struct KeywordTable<CameraAction> {
//     static constexpr std::array<std::string_view, 3> keywords{"all", "scancode", "takepicture"};
//   };
//
// Matching is exact and case-sensitive; a text that matches no keyword is no value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/equal_bytes.h"

namespace oblanto {

template <typename E>
struct KeywordTable;

template <typename E>
concept KeywordEnum = std::is_enum_v<E> && requires { KeywordTable<E>::keywords.size(); };

namespace keyword_detail {

// An enumeration's keywords by length: a text is compared only with the keywords of its own length
// (a record reads a keyword for every content element, and most tables hold a few tens of them).
template <KeywordEnum E>
struct KeywordsByLength {
  static constexpr const auto& keywords = KeywordTable<E>::keywords;
  static constexpr std::size_t kCount = keywords.size();
  static_assert(kCount < 256, "a keyword's place is held in a byte");
  static constexpr std::size_t kLongest = [] {
    std::size_t longest = 0;
    for (std::string_view keyword : keywords) longest = keyword.size() > longest ? keyword.size() : longest;
    return longest;
  }();
  // The places, shortest keywords first and in declaration order within a length; those of length
  // L are from start[L] to start[L + 1].
  static constexpr auto kTable = [] {
    struct {
      std::array<std::uint8_t, kCount> order{};
      std::array<std::uint8_t, kLongest + 2> start{};
    } table;
    std::size_t next = 0;
    for (std::size_t length = 0; length <= kLongest; ++length) {
      table.start[length] = static_cast<std::uint8_t>(next);
      for (std::size_t i = 0; i < kCount; ++i)
        if (keywords[i].size() == length) table.order[next++] = static_cast<std::uint8_t>(i);
    }
    table.start[kLongest + 1] = static_cast<std::uint8_t>(next);
    return table;
  }();
};

}  // namespace keyword_detail

template <KeywordEnum E>
std::optional<E> keywordCase(std::string_view text) {
  using Table = keyword_detail::KeywordsByLength<E>;
  if (text.size() > Table::kLongest) return std::nullopt;
  for (std::size_t at = Table::kTable.start[text.size()]; at < Table::kTable.start[text.size() + 1]; ++at) {
    const std::size_t i = Table::kTable.order[at];
    if (equalBytes(Table::keywords[i].data(), text.data(), text.size())) return static_cast<E>(i);
  }
  return std::nullopt;
}

template <KeywordEnum E>
std::string_view keywordOf(E value) {
  const auto index = static_cast<std::size_t>(value);
  const auto& keywords = KeywordTable<E>::keywords;
  return index < keywords.size() ? keywords[index] : std::string_view();
}

}  // namespace oblanto
