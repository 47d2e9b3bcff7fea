#pragma once

// A text field that the records of a group mostly hold alike (a kind, a mode, a number kept as
// text): one pointer to a shared value (sparse.h) in place of a std::string in every record, and
// none while it holds its default. Reads as a const std::string; changes by assignment.
//
//   SharedText<"0.0"> calculated;  // "0.0" until set
//   if (time.durationtype == "absolute") ...

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "playlist/model/reading/sparse.h"

namespace oblanto {

// A text written in the source, as a template argument.
template <std::size_t N>
struct TextLiteral {
  char text[N];
  constexpr TextLiteral(const char (&written)[N]) { std::copy_n(written, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <TextLiteral Default = "">
class SharedText {
 public:
  SharedText() noexcept = default;
  SharedText(std::string_view text) : text_(held(text)) {}
  SharedText(const char* text) : SharedText(std::string_view(text)) {}
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
  SharedText(std::string&& text)
      : text_(text == Default.view() ? Sparse<std::string>() : Sparse<std::string>(std::move(text))) {}

  const std::string& str() const noexcept { return text_ ? *text_ : fallback(); }
  operator const std::string&() const noexcept { return str(); }
  bool empty() const noexcept { return str().empty(); }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
  template <std::convertible_to<std::string_view> Text>
  friend bool operator==(const SharedText& a, const Text& b) {
    return a.str() == std::string_view(b);
  }

 private:
  static Sparse<std::string> held(std::string_view text) {
    return text == Default.view() ? Sparse<std::string>() : Sparse<std::string>(text);
  }
  static const std::string& fallback() noexcept {
    static const std::string value(Default.view());
    return value;
  }

  Sparse<std::string> text_;  // none: the default
};

}  // namespace oblanto
