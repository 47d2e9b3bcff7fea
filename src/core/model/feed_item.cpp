#include "core/model/feed_item.h"

#include <array>
#include <string_view>

namespace oblanto {
namespace {

// White space and line breaks, as UTF-8 byte sequences (ASCII, NEL, NBSP and the Unicode spaces).
constexpr std::array<std::string_view, 25> kSpaces = {
    " ",            "\t",           "\n",           "\r",           "\v",
    "\f",           "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// "?", "!", ".", '"', U+201D and U+2019.
constexpr std::array<std::string_view, 6> kTerminalMarks = {"?", "!", ".", "\"", "\xE2\x80\x9D", "\xE2\x80\x99"};

std::string trimmed(std::string_view text) {
  bool cut = true;
  while (cut && !text.empty()) {
    cut = false;
    for (std::string_view space : kSpaces) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        cut = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        cut = true;
      }
    }
  }
  return std::string(text);
}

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
  if (title) this->title = withMark(trimmed(*title), ".");
  if (text) {
    this->text = withMark(trimmed(withoutMarkup(*text)), "\xE2\x80\xA6");
  }
}

}  // namespace oblanto
