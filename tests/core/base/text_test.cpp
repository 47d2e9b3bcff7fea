#include <gtest/gtest.h>

#include <string>

#include "core/base/text.h"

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
}

}  // namespace
}  // namespace oblanto
