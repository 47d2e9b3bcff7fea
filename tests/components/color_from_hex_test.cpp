#include <gtest/gtest.h>

#include "components/model/color_from_hex.h"
#include "components/model/font_weight.h"

namespace oblanto {
namespace {

struct ColorCase {
  const char* text;
  HexColor expected;
};

TEST(ColorFromHex, Table) {
  const ColorCase cases[] = {
      {"FF0000", {255, 255, 0, 0}},
      {"#FF0000", {255, 255, 0, 0}},
      {"  FF0000 \n", {255, 255, 0, 0}},
      {"FF0000;", {255, 255, 0, 0}},
      {"#F00", {255, 255, 0, 0}},
      {"abc", {255, 170, 187, 204}},
      {"80FF0000", {128, 255, 0, 0}},
      {"0xFFFFFF", {0, 255, 255, 255}},
      {"", {1, 1, 1, 0}},
      {"12345", {1, 1, 1, 0}},
      {"12345G", {255, 1, 35, 69}},
      {"GGGGGG", {255, 0, 0, 0}},
      {"#", {1, 1, 1, 0}},
      // Unicode spaces and line breaks trim like ASCII ones; letters of any script stay.
      {"FF0000\u00A0", {255, 255, 0, 0}},
      {"\u2003#FF0000\u2028", {255, 255, 0, 0}},
      {"\u3000F00\u0085", {255, 255, 0, 0}},
      {"FF0000\xFF", {255, 255, 0, 0}},
      {"\u00E9FF000", {255, 0, 0, 0}},
      // A combining mark belongs to the letter before it: five characters, not six.
      {"ABCDE\u0301", {1, 1, 1, 0}},
      // CR LF inside the text is one character, in ASCII text as in any other.
      {"FF\r\n000", {255, 0, 0, 255}},
      {"F\r\n0", {255, 0, 0, 255}},
      {"FF\n\r000", {1, 1, 1, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(colorFromHex(c.text), c.expected) << '"' << c.text << '"';
}

TEST(FontWeight, BandsAreHalfOpen) {
  const std::pair<double, FontWeight> cases[] = {
      {-5, FontWeight::ultraLight}, {149, FontWeight::ultraLight}, {150, FontWeight::thin},
      {349.9, FontWeight::light},   {350, FontWeight::regular},    {400, FontWeight::regular},
      {450, FontWeight::medium},    {600, FontWeight::semibold},   {700, FontWeight::bold},
      {750, FontWeight::heavy},     {850, FontWeight::black},      {5000, FontWeight::black},
  };
  for (const auto& [w, expected] : cases) EXPECT_EQ(fontWeightFor(w), expected) << w;
  EXPECT_EQ(numericWeight(FontWeight::regular), 400);
  EXPECT_EQ(numericWeight(FontWeight::black), 900);
}

}  // namespace
}  // namespace oblanto
