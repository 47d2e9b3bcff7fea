/*
 * Turns the text of a page selection into spans of page numbers, and spans into the 0-based pages
 * a document has. Parsing knows nothing of the document, so a span may lie outside it until the
 * expansion cuts it down. Bad parts and missing pages go to the caller's warning function, which
 * may be empty, and the rest still counts.
 */
#include "media/pdf/model/page_selection.h"

#include <algorithm>

#include "base/number_text.h"

namespace oblanto {
namespace {

// Trying the whole part as one number first makes "-3" the page -3, not a range. "5-7" splits at
// its dash into 5 and 7; "-3-5" has two dashes and is refused.
std::optional<PageSpan> spanOf(std::string_view part) {
  if (auto single = parseInt64(part)) return PageSpan{*single, *single};
  const auto dash = part.find('-');
  if (dash == std::string_view::npos || part.find('-', dash + 1) != std::string_view::npos) return std::nullopt;
  const auto first = parseInt64(part.substr(0, dash));
  const auto last = parseInt64(part.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return PageSpan{*first, *last};
}

std::string spanText(std::int64_t first, std::int64_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

std::optional<std::vector<PageSpan>> parsePageSelection(const std::optional<std::string>& text,
                                                        const PageWarning& warn) {
  if (!text || text->empty()) return std::nullopt;
  std::vector<PageSpan> spans;
  std::string_view rest = *text;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    if (auto span = spanOf(part)) {
      spans.push_back(*span);
    } else if (warn) {
      warn("page " + std::string(part) + " is not a valid page selection");
    }
    // Checked after the part is handled, so "1," still yields a second, empty part.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return spans;
}

std::vector<int> documentPages(const std::optional<std::vector<PageSpan>>& spans, int pageCount,
                               const PageWarning& warn) {
  std::vector<int> pages;
  const std::int64_t count = std::max(pageCount, 0);
  if (!spans) {
    for (int page = 0; page < count; ++page) pages.push_back(page);
    return pages;
  }
  // Span 0-7 in a 5-page document is cut to 1-5, adds pages 0 to 4 and loses "0,6-7"; span 9 is
  // cut to 9-5, adds nothing and is lost whole.
  for (const PageSpan& span : *spans) {
    const std::int64_t from = std::max<std::int64_t>(span.first, 1);
    const std::int64_t to = std::min(span.last, count);
    for (std::int64_t page = from; page <= to; ++page) pages.push_back(static_cast<int>(page - 1));
    if (!warn || (from == span.first && to == span.last)) continue;
    // What the document lacks: below page 1, past its last page, or the whole span.
    std::string lost;
    if (from > to) {
      lost = spanText(span.first, span.last);
    } else {
      if (span.first < from) lost = spanText(span.first, from - 1);
      if (span.last > to) lost += (lost.empty() ? "" : ",") + spanText(to + 1, span.last);
    }
    warn("couldn\u00B4t get PDF Page:" + lost);
  }
  return pages;
}

}  // namespace oblanto
