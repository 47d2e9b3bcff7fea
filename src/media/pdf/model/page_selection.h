#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

// One part of a page selection: a single page (first == last) or an ascending range, 1-based,
// as written (0, negative and past-the-end numbers included).
struct PageSpan {
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool operator==(const PageSpan&) const = default;
};

using PageWarning = std::function<void(const std::string&)>;

// Reads a selection such as "1,3,5-7": parts split at ",", nothing trimmed; a part is a decimal
// number (optional sign) or two of them joined by "-", the first not above the second. Other
// parts are skipped with the warning "page <part> is not a valid page selection". Missing or
// empty text gives none (every page); a text of invalid parts only gives an empty list.
std::optional<std::vector<PageSpan>> parsePageSelection(const std::optional<std::string>& text,
                                                        const PageWarning& warn);

// The 0-based page numbers of the spans in a document of pageCount pages, in order and with
// duplicates; none means every page. Numbers the document lacks are dropped with the warning
// "couldn´t get PDF Page:<number>"; a range is cut to the document before it is expanded and
// names what it lost in one warning, so a huge range costs no more than the document's pages.
std::vector<int> documentPages(const std::optional<std::vector<PageSpan>>& spans, int pageCount,
                               const PageWarning& warn);

}  // namespace oblanto
