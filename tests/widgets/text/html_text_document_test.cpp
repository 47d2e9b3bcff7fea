/*
 * Checks the building blocks of the HTML document made from a text: number formatting, repairs to
 * the fragment, the wrapper around it and the change of rem lengths to pixels. The wrapper's font
 * size is a hundredth of the design width, and that is the rem unit.
 */
#include <gtest/gtest.h>

#include "widgets/text/model/html_text_document.h"

namespace oblanto {
namespace {

TEST(HtmlTextDocument, DecimalTextIsShortestWithADigitAfterThePoint) {
  EXPECT_EQ(decimalText(19.2), "19.2");
  EXPECT_EQ(decimalText(10.0), "10.0");
  EXPECT_EQ(decimalText(12.8), "12.8");
  EXPECT_EQ(decimalText(0.1 + 0.2), "0.30000000000000004");
}

TEST(HtmlTextDocument, FragmentRepairs) {
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(htmlFragment("a%EE%BC%9Bb%EE%BC%9B"), "a\xEF\xA3\xBF" "b\xEF\xA3\xBF");
  // Only the spelling with spaces after the commas is changed.
  EXPECT_EQ(htmlFragment("color: rgb(0, 0, 0); rgb(0,0,0)"), "color: rgb(1, 1, 1); rgb(0,0,0)");
}

TEST(HtmlTextDocument, TheFixedWrapper) {
  const std::string doc = htmlTextDocument("<p>x</p>", 1920);
  EXPECT_EQ(doc.rfind("<html style=\"font-family: Arial, Helvetica, sans-serif; font-size: 19.2px\">"
                      "<body style=\"margin: 0px; -webkit-font-smoothing: antialiased;\"><div style=\"width: 100%;",
                      0),
            0u);
  EXPECT_NE(doc.find("font-size: 2.5rem; color: #DDDDDD;"), std::string::npos);
  EXPECT_NE(doc.find("overflowWrap: break-word;\"><p>x</p></div></body></html>"), std::string::npos);
  EXPECT_NE(htmlTextDocument("", 1000).find("font-size: 10.0px"), std::string::npos);
}

TEST(HtmlTextDocument, RemLengthsBecomePixels) {
  struct Case {
    const char* in;
    const char* out;
  };
  // At 19.2 pixels per rem, 2.5rem is 48, -1rem is -19.2 and becomes -19, and .5rem is 9.6 and
  // becomes 10.
  for (const auto& c : {Case{"font-size: 2.5rem;", "font-size: 48px;"}, Case{"margin: -1rem", "margin: -19px"},
                        Case{"x: .5rem", "x: 10px"}, Case{"font-size: 19.2px", "font-size: 19px"},
                        Case{"lorem ipsum 3remarks", "lorem ipsum 3remarks"}, Case{"no units 2.5", "no units 2.5"}})
    EXPECT_EQ(remToPixels(c.in, 19.2), c.out) << c.in;
}

}  // namespace
}  // namespace oblanto
