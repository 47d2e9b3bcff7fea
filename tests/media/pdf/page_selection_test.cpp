/*
 * Checks how a page selection text becomes a list of pages in two steps. Parsing turns the text
 * into an optional list of spans and warns of parts it cannot read; documentPages then cuts the
 * spans to the document's length and warns of what lies outside. Both steps report through the
 * same callback, so the expected warnings come in that order. The table covers the accepted forms,
 * and the two tests after it cover huge ranges and the difference between no selection and an
 * empty one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/pdf/model/page_selection.h"

namespace oblanto {
namespace {

// One row of the table: the text, the pages it chooses and the exact warnings in their order.
struct Selection {
  std::string text;
  std::vector<int> pages;  // 1-based, on a 10-page document
  std::vector<std::string> warnings;
};

class PageSelection : public ::testing::TestWithParam<Selection> {};

TEST_P(PageSelection, ChoosesThePagesInOrderAndWarnsOfWhatItDrops) {
  const Selection& c = GetParam();
  std::vector<std::string> warnings;
  auto warn = [&](const std::string& w) { warnings.push_back(w); };
  const std::vector<int> pages = documentPages(parsePageSelection(c.text, warn), 10, warn);
  std::vector<int> oneBased;
  // documentPages counts from 0, while the table is written as a user counts, from 1.
  for (int p : pages) oneBased.push_back(p + 1);
  EXPECT_EQ(oneBased, c.pages) << c.text;
  EXPECT_EQ(warnings, c.warnings) << c.text;
}

// The accent is the character U+00B4 and not an apostrophe; the warnings are compared whole, so it
// has to match.
const std::string kPage = "couldn\u00B4t get PDF Page:";

// Repeated pages are kept, and spaces are not trimmed: "1, 2" loses " 2". A sign is allowed before
// each number, so "+1-+2" is 1 to 2. A number past 64 bits cannot be read, but the lowest 64-bit
// number can and is dropped as outside the document. A range that is partly outside gives one
// warning for the missing part: "9-12" on ten pages keeps 9 and 10 and names "11-12".
INSTANTIATE_TEST_SUITE_P(
    Texts, PageSelection,
    ::testing::Values(
        Selection{"1,3,5-7", {1, 3, 5, 6, 7}, {}}, Selection{"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
        Selection{"7-5", {}, {"page 7-5 is not a valid page selection"}},
        Selection{"1, 2", {1}, {"page  2 is not a valid page selection"}}, Selection{"2,2,2", {2, 2, 2}, {}},
        Selection{"0,-2,12", {}, {kPage + "0", kPage + "-2", kPage + "12"}}, Selection{"+3", {3}, {}},
        Selection{"2-,-,1-2-3,a",
                  {},
                  {"page 2- is not a valid page selection", "page - is not a valid page selection",
                   "page 1-2-3 is not a valid page selection", "page a is not a valid page selection"}},
        Selection{"1,,2,", {1, 2}, {"page  is not a valid page selection", "page  is not a valid page selection"}},
        Selection{"+1-+2", {1, 2}, {}}, Selection{"+-3", {}, {"page +-3 is not a valid page selection"}},
        Selection{"9223372036854775808", {}, {"page 9223372036854775808 is not a valid page selection"}},
        Selection{"-9223372036854775808", {}, {kPage + "-9223372036854775808"}}, Selection{"3-3", {3}, {}},
        Selection{"9-12", {9, 10}, {kPage + "11-12"}}, Selection{"0-2", {1, 2}, {kPage + "0"}},
        Selection{"11-20", {}, {kPage + "11-20"}}, Selection{"-3-2", {}, {"page -3-2 is not a valid page selection"}}));

// Expanding this range page by page would never finish in practice, so its end is cut to 10 first
// and the rest is named in a single warning.
TEST(PageSelectionRange, AHugeRangeIsCutToTheDocumentBeforeItIsCounted) {
  std::vector<std::string> warnings;
  auto warn = [&](const std::string& w) { warnings.push_back(w); };
  const auto pages = documentPages(parsePageSelection("1-9223372036854775807", warn), 10, warn);
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(warnings, std::vector<std::string>{kPage + "11-9223372036854775807"});
}

TEST(PageSelectionRange, NoTextMeansEveryPageAndOnlyInvalidPartsMeanNone) {
  EXPECT_FALSE(parsePageSelection(std::nullopt, nullptr).has_value());
  EXPECT_FALSE(parsePageSelection(std::string(), nullptr).has_value());
  // An engaged but empty list means no pages, unlike nullopt, which means all of them. The
  // callback may be null even when a part is invalid.
  const auto none = parsePageSelection(std::string("x"), nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(documentPages(none, 10, nullptr).empty());
  EXPECT_TRUE(documentPages(std::nullopt, 0, nullptr).empty());
}

}  // namespace
}  // namespace oblanto
