/*
 * Runs tables of byte strings through two cutting functions, one limited by characters and one by
 * bytes, and compares the answers. An expected nullopt means that the text already fits.
 */
#include "widgets/text/model/text_cut.h"

#include <gtest/gtest.h>

namespace oblanto {
namespace {

// A cut keeps whole characters: "ä" is two bytes, "€" three, "😀" four.
TEST(TextCut, KeepsWholeCharacters) {
  struct Case {
    std::string text;
    std::size_t characters;
    std::optional<std::string> cut;
  };
  const Case cases[] = {
      {"abc", 3, std::nullopt},
      {"abcd", 3, "abc"},
      {"", 0, std::nullopt},
      {"a", 0, ""},
      {"äöü", 2, "äö"},
      {"€€", 1, "€"},
      {"😀😀", 1, "😀"},
      {"a\xff\xfe", 2, "a\xff"},
      {"ä\x80\x80\x80\x80x", 2, "ä\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(cutAfterCharacters(c.text, c.characters), c.cut) << c.text;
  EXPECT_EQ(characterCount("aä€😀"), 4u);
  // Neither byte can start a character, so they count as one each.
  EXPECT_EQ(characterCount("\xff\xfe"), 2u);
}

TEST(TextCut, ToBytesEndsBeforeASplitCharacter) {
  struct Case {
    std::string text;
    std::size_t bytes;
    std::optional<std::string> cut;
  };
  // In "a€" the limit of 3 falls inside the sign's bytes 2 to 4, so the cut goes back to "a".
  const Case cases[] = {
      {"abc", 3, std::nullopt},
      {"abcd", 3, "abc"},
      {"aä", 2, "a"},
      {"a€", 3, "a"},
      {"a😀", 4, "a"},
      {"😀", 0, ""},
      {"\x80\x80\x80\x80\x80", 4, "\x80\x80\x80\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(cutToBytes(c.text, c.bytes), c.cut) << c.text;
}

}  // namespace
}  // namespace oblanto
