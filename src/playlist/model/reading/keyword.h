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
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/equal_bytes.h"

namespace oblanto {

template <typename E>
struct KeywordTable;

template <typename E>
concept KeywordEnum = std::is_enum_v<E> && requires { KeywordTable<E>::keywords.size(); };

template <KeywordEnum E>
std::optional<E> keywordCase(std::string_view text) {
  const auto& keywords = KeywordTable<E>::keywords;
  for (std::size_t i = 0; i < keywords.size(); ++i)
    if (keywords[i].size() == text.size() && equalBytes(keywords[i].data(), text.data(), text.size()))
      return static_cast<E>(i);
  return std::nullopt;
}

template <KeywordEnum E>
std::string_view keywordOf(E value) {
  const auto index = static_cast<std::size_t>(value);
  const auto& keywords = KeywordTable<E>::keywords;
  return index < keywords.size() ? keywords[index] : std::string_view();
}

}  // namespace oblanto
