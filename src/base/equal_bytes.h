#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace oblanto {

// Whether the `length` bytes at `a` and at `b` are equal. Inline, in words overlapping at the end:
// the texts compared while decoding (names, keywords, interned values) are short, and for them
// this costs less than the call into the C library.
inline bool equalBytes(const char* a, const char* b, std::size_t length) {
  const auto word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  const auto half = [](const char* at) {
    std::uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  if (length >= 8) {
    for (std::size_t i = 0; i + 8 < length; i += 8)
      if (word(a + i) != word(b + i)) return false;
    return word(a + length - 8) == word(b + length - 8);
  }
  if (length >= 4) return half(a) == half(b) && half(a + length - 4) == half(b + length - 4);
  for (std::size_t i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace oblanto
