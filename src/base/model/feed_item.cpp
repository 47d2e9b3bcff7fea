#include "base/model/feed_item.h"

#include <array>
#include <string_view>

#include "base/text.h"

namespace oblanto {
namespace {

// "?", "!", ".", '"', U+201D and U+2019.
constexpr std::array<std::string_view, 6> kTerminalMarks = {"?", "!", ".", "\"", "\xE2\x80\x9D", "\xE2\x80\x99"};

bool endsWithTerminalMark(std::string_view text) {
  for (std::string_view mark : kTerminalMarks) {
    if (text.ends_with(mark)) return true;
  }
  return false;
}

// Removes every match of "<[^>]+>": a "<", at least one character other than ">", then ">".
// Written out rather than with std::regex, whose recursive matcher can exhaust the stack on a long
// feed text.
std::string withoutMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i + 1);
      if (close != std::string_view::npos && close > i + 1) {
        i = close + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string withMark(std::string text, std::string_view mark) {
  if (!endsWithTerminalMark(text)) text += mark;
  return text;
}

}  // namespace

FeedItem::FeedItem(std::optional<std::string> title, std::optional<std::string> text) {
  if (title) this->title = withMark(std::string(trimmedUnicodeSpace(*title)), ".");
  if (text) {
    this->text = withMark(std::string(trimmedUnicodeSpace(withoutMarkup(*text))), "\xE2\x80\xA6");
  }
}

}  // namespace oblanto
