#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace oblanto {
namespace {

TEST(Text, LowerCasesAsciiOnly) {
  EXPECT_EQ(lowerAscii("FullScreen ÄB 09_-"), "fullscreen \xC3\x84" "b 09_-");  // the UTF-8 bytes of Ä stay
  EXPECT_EQ(lowerAscii(""), "");
  EXPECT_TRUE(equalsIgnoringAsciiCase("YES", "yes"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("yes", "yess"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("\xC3\x84", "\xC3\xA4"));  // Ä and ä are not ASCII letters
}

TEST(Text, TrimsEitherAsciiOrUnicodeWhiteSpace) {
  struct Case {
    std::string text;
    std::string ascii;
    std::string unicode;
  };
  for (const auto& c : std::initializer_list<Case>{
           {" \t\r\n\v\fa b\f", "a b", "a b"},
           {"", "", ""},
           {" \n ", "", ""},
           {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "x"},                      // no-break space
           {"\xE3\x80\x80 x\xE2\x80\xA8\n", "\xE3\x80\x80 x\xE2\x80\xA8", "x"},  // ideographic space, line separator
           {"a\xC2\xA0" "b", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},                  // inside stays
           {"\xC3\xA0", "\xC3\xA0", "\xC3\xA0"},                                   // à is no space
       }) {
    EXPECT_EQ(trimmed(c.text), c.ascii) << c.text;
    EXPECT_EQ(trimmedUnicodeSpace(c.text), c.unicode) << c.text;
  }
  // The control characters on either side of the blanks' codes are none.
  EXPECT_EQ(trimmed("\x08\x1Fx!\x0E\x07"), "\x08\x1Fx!\x0E\x07");
}

}  // namespace
}  // namespace oblanto

namespace oblanto {
namespace {

TEST(Text, IllFormedUtf8BecomesReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string text;
    std::string valid;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"", ""},
           {"plain", "plain"},
           {"\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80"},  // ä € 😀 stay
           {"\xFF\xFE", r + r},                              // bytes that never start a sequence
           {"a\x80z", "a" + r + "z"},                        // a stray continuation byte
           {"\xC0\xAF", r + r},                              // an overlong "/"
           {"\xE0\x80\xAF", r + r + r},                      // an overlong form of three bytes
           {"\xED\xA0\x80", r + r + r},                      // a surrogate
           {"\xF4\x90\x80\x80", r + r + r + r},              // past U+10FFFF
           {"\xE2\x82", r},                                  // cut short at the end: one replacement
           {"\xE2\x82x", r + "x"},                           // cut short before another character
           {"\xF0\x9F\x98", r},
           {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(validUtf8(c.text), c.valid);
    EXPECT_EQ(isValidUtf8(c.text), c.text == c.valid);
    EXPECT_TRUE(isValidUtf8(validUtf8(c.text)));
    // The same within long ASCII, at every place of the blocks it is checked in at once.
    for (std::size_t before = 0; before <= 40; ++before) {
      EXPECT_EQ(isValidUtf8(std::string(before, 'a') + c.text + std::string(40, 'b')), c.text == c.valid) << before;
    }
  }
}

// Outside text for a log line keeps its characters but no control character, and is cut by
// characters, never inside one.
TEST(Text, LoggableTextHasNoControlCharacters) {
  struct Case {
    std::string text;
    std::size_t most;
    std::string logged;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"plain", 200, "plain"},
           {"a\nb\r\t\x1b[31mred\x7f", 200, "a?b???[31mred?"},
           {"csi \xC2\x9B 31m, nel \xC2\x85, nbsp \xC2\xA0", 200, "csi ? 31m, nel ?, nbsp \xC2\xA0"},
           {std::string("nul\0x", 5), 200, "nul?x"},
           {"\xC3\xA4\xC3\xB6\xC3\xBC", 2, "\xC3\xA4\xC3\xB6"},
           {"\xFF\xFEz", 200, "\xEF\xBF\xBD\xEF\xBF\xBDz"},
           {std::string(300, 'x'), 160, std::string(160, 'x')},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(loggableText(c.text, c.most), c.logged);
  }
}

}  // namespace
}  // namespace oblanto
