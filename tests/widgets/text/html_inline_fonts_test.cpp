/*
 * Checks how fonts are read from inline styles, from a single style text up to a whole document.
 * One style is combined with its parent's font, a weight text is turned into a number and then
 * into a weight band, and a wrapped document is broken into text nodes that each carry the font of
 * their styled ancestors. The last test feeds unclosed and very deep markup through the same
 * reading.
 */
#include <gtest/gtest.h>

#include "components/model/font_weight.h"
#include "widgets/text/model/html_inline_fonts.h"
#include "widgets/text/model/html_text_document.h"

namespace oblanto {
namespace {

TEST(HtmlInlineFonts, AStyleNamesItsFamilyWeightAndItalic) {
  // Each value differs from what the styles set, so an inherited one shows: family and weight come
  // from here when the style has no readable ones, while italic starts at false again.
  const HtmlInlineFont parent{"Parent", "300", true};
  struct Case {
    const char* style;
    const char* family;
    const char* weight;
    bool italic;
  };
  const Case cases[] = {
      {"font-family: \"DejaVu Serif\";", "DejaVu Serif", "300", false},  // quotes go, italic is not inherited
      {"color: red; font-family: Open Sans, 'Foo', sans-serif; font-size: 2rem;", "Open Sans, 'Foo', sans-serif", "300",
       false},
      {"font-family: Foo", "Parent", "300", false},  // no closing ";"
      {"font-family:Foo;", "Parent", "300", false},  // the prefix is exact
      {"font-weight: bold;", "Parent", "bold", false},
      {"font-weight: 650; font-style: italic;", "Parent", "650", true},
      {"font-style: oblique;", "Parent", "300", false},
      {"font-style: italic", "Parent", "300", false},
  };
  for (const Case& c : cases) {
    const HtmlInlineFont f = inlineFont(c.style, parent);
    EXPECT_EQ(f.family, c.family) << c.style;
    EXPECT_EQ(f.weight, c.weight) << c.style;
    EXPECT_EQ(f.italic, c.italic) << c.style;
  }
}

TEST(HtmlInlineFonts, WeightTextsAndTheirBands) {
  struct Case {
    const char* text;
    FontWeight weight;
  };
  // Text that is not wholly a number counts as regular, even with one trailing space. A sign is
  // allowed. The bands split halfway between the hundreds: 649 is still semibold, 650 is bold.
  const Case cases[] = {
      {"bold", FontWeight::regular}, {"", FontWeight::regular},      {"700px", FontWeight::regular},
      {"700 ", FontWeight::regular}, {"650", FontWeight::bold},      {"649", FontWeight::semibold},
      {"+500", FontWeight::medium},  {"-5", FontWeight::ultraLight}, {"900", FontWeight::black},
  };
  for (const Case& c : cases) EXPECT_EQ(fontWeightFor(inlineFontWeight(c.text)), c.weight) << c.text;
}

TEST(HtmlInlineFonts, TextNodesInDocumentOrderWithTheFontsOfTheirStyledAncestors) {
  const std::string doc =
      htmlTextDocument("<span style=\"font-family: &quot;DejaVu Serif&quot;; font-weight: 700;\">word</span> "
                       "<span style=\"font-weight: 300;\">word<i>in</i></span>"
                       "<p><span style=\"font-family: Foo;\">under a plain paragraph</span></p>",
                       1920);
  // The five nodes are "word", the space between the spans, "word", "in" and the paragraph's text.
  // A node counts as styled only if the element directly around it has a style.
  const auto nodes = htmlDocumentText(doc).textNodes;
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_EQ(nodes[0].text, "word");
  EXPECT_TRUE(nodes[0].styled);
  EXPECT_EQ(nodes[0].font.family, "DejaVu Serif");
  EXPECT_EQ(nodes[0].font.weight, "700");
  EXPECT_EQ(nodes[1].text, " ");  // the wrapper's div: Arial's list, weight 400
  EXPECT_EQ(nodes[1].font.family, "Arial, Helvetica, sans-serif");
  EXPECT_EQ(nodes[1].font.weight, "400");
  EXPECT_EQ(nodes[2].text, "word");
  EXPECT_EQ(nodes[2].font.weight, "300");
  EXPECT_EQ(nodes[2].font.family, "Arial, Helvetica, sans-serif");
  EXPECT_EQ(nodes[3].text, "in");  // below an element without a style
  EXPECT_FALSE(nodes[3].styled);
  EXPECT_EQ(nodes[4].text, "under a plain paragraph");
  EXPECT_FALSE(nodes[4].styled);
}

TEST(HtmlInlineFonts, BrokenAndDeepMarkupIsRead) {
  std::string deep;
  // No div is closed, so each lies inside the one before and adds one text node. The wrapper's own
  // elements bring the depth above 5000.
  for (int i = 0; i < 5000; ++i) deep += "<div>x";
  const HtmlDocumentText text = htmlDocumentText(htmlTextDocument(deep, 1920));
  EXPECT_EQ(text.textNodes.size(), 5000u);
  EXPECT_GT(text.elementDepth, 5000u);
  EXPECT_EQ(
      htmlDocumentText(htmlTextDocument("<b><i>unclosed <span style=\"font-weight: 700;\">x", 1920)).textNodes.size(),
      2u);
  // A new paragraph closes the open one, so the three lie side by side and do not add to the
  // depth.
  EXPECT_LT(htmlDocumentText(htmlTextDocument("<p>a<p>b<p>c", 1920)).elementDepth, 10u);
}

}  // namespace
}  // namespace oblanto
