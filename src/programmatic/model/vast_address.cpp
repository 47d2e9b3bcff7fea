/*
 * Walks a text byte by byte and returns a copy of it when every byte passes, or none at the first
 * that does not.
 */
#include "programmatic/model/vast_address.h"

#include <cctype>

namespace oblanto {
namespace {

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool isURLCharacter(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  static constexpr std::string_view kOthers = "-._~:/?#[]@!$&'()*+,;=";
  return kOthers.find(c) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> vastURL(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int fragments = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both escape digits must lie inside the text: "a%4" gives none, "a%4F" passes.
      if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return std::nullopt;
      i += 2;
      continue;
    }
    if (!isURLCharacter(c)) return std::nullopt;
    // A second "#" ends it, as a URL has one fragment.
    if (c == '#' && ++fragments > 1) return std::nullopt;
  }
  return std::string(text);
}

}  // namespace oblanto
