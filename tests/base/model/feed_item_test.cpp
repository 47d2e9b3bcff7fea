/*
 * Checks how a FeedItem cleans the title and the text it is built from, passed in that order. The
 * table tests pair a raw input with the exact string expected and leave the other argument
 * missing, so the two sets of rules are seen apart. The remaining tests cover absent values and
 * inputs of a million characters.
 */
#include <gtest/gtest.h>

#include "base/model/feed_item.h"

namespace oblanto {
namespace {

struct CleanCase {
  const char* input;
  const char* expected;
};

// A title that already ends in a mark or a closing quote, straight or curly, gets nothing added.
// An empty or all-blank title still counts as a value and becomes a lone full stop.
TEST(FeedItem, TitleIsTrimmedAndEndsInAMark) {
  const CleanCase cases[] = {
      {"  Three word title \n", "Three word title."},
      {"Is it raining?", "Is it raining?"},
      {"Stop!", "Stop!"},
      {"He said \"no\"", "He said \"no\""},
      {"He said \xE2\x80\x9Cno\xE2\x80\x9D", "He said \xE2\x80\x9Cno\xE2\x80\x9D"},
      {"It’s ‘fine’", "It’s ‘fine’"},
      {"\xC2\xA0Non-breaking\xE2\x80\x83", "Non-breaking."},
      {"", "."},
      {"   ", "."},
      {"<b>kept</b>", "<b>kept</b>."},  // markup is removed from the text only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(FeedItem(c.input, std::nullopt).title, c.expected);
  }
}

TEST(FeedItem, TextLosesMarkupAndEndsInAMark) {
  const CleanCase cases[] = {
      {"<p>The sun is <b>out</b> today</p>\n", "The sun is out today\xE2\x80\xA6"},
      {"See the plan (<a href=\"https://example.org\">details</a>).", "See the plan (details)."},
      {"Fish &amp; chips", "Fish &amp; chips\xE2\x80\xA6"},  // entities stay as written
      {"a < b and c", "a < b and c\xE2\x80\xA6"},        // no closing ">"
      {"empty <> tag.", "empty <> tag."},                 // "<>" is no markup
      {"x <a <b> y.", "x  y."},                           // the match runs to the first ">"
      {"<br/>", "\xE2\x80\xA6"},
      {"", "\xE2\x80\xA6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(FeedItem(std::nullopt, c.input).text, c.expected);
  }
}

TEST(FeedItem, MissingValuesStayMissing) {
  FeedItem item(std::nullopt, std::nullopt);
  EXPECT_FALSE(item.title);
  EXPECT_FALSE(item.text);
  EXPECT_FALSE(item.subtitle);
  EXPECT_FALSE(item.author);
  EXPECT_FALSE(item.imageURL);
  EXPECT_FALSE(item.videoURL);
  EXPECT_FALSE(item.duration);
}

TEST(FeedItem, LongTextWithoutClosingBracketIsHandled) {
  std::string text = "<" + std::string(1'000'000, 'x');
  // Without a ">" the "<" is plain text, so nothing is cut and only the three UTF-8 bytes of the
  // ellipsis are added: 1,000,001 + 3 = 1,000,004.
  EXPECT_EQ(FeedItem(std::nullopt, text).text->size(), text.size() + 3);
  std::string tag = "<" + std::string(1'000'000, 'x') + ">done.";
  EXPECT_EQ(FeedItem(std::nullopt, tag).text, "done.");
}

}  // namespace
}  // namespace oblanto
