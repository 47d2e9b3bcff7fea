/*
 * Checks the import of an HTML fragment into a QTextDocument by reading back its raw text and the
 * formats of single characters and blocks. Spacing, line heights and inline fonts are expected to
 * be laid over what Qt's own import produced, and a text that cannot be imported comes back as
 * plain text. The design width is 1920 in each call, so one rem is 19.2 pixels and text without a
 * size of its own is 2.5rem, or 48 pixels, high.
 */
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "support/log_lines.h"
#include "widgets/text/html_text_import.h"

namespace oblanto {
namespace {

// A cursor reports the format of the character before it, so it is set one place behind the
// character asked for.
QTextCharFormat formatAt(QTextDocument& doc, int position) {
  QTextCursor c(&doc);
  c.setPosition(position + 1);
  return c.charFormat();
}

// Positions in the raw text are also cursor positions, so the result can go straight to
// formatAt(). It is -1 when the text is not found.
int at(const QTextDocument& doc, const QString& text, int from = 0) { return int(doc.toRawText().indexOf(text, from)); }

TEST(HtmlTextImport, OneKernForTheTextAndMoreOnEverySpace) {
  auto doc = importHtmlText("<span style=\"word-spacing: 2px; letter-spacing: 1px\">a b\u00a0c</span>", 1920);
  ASSERT_EQ(doc->toRawText(), QStringLiteral("a b\u00a0c"));
  for (int i : {0, 2, 3, 4}) {
    const QTextCharFormat f = formatAt(*doc, i);
    EXPECT_EQ(f.fontLetterSpacingType(), QFont::AbsoluteSpacing) << i;
    EXPECT_EQ(f.fontLetterSpacing(), 1) << i;  // the no-break space gets nothing extra
    EXPECT_FALSE(f.fontKerning()) << i;
  }
  // The ordinary space gets the letter spacing of 1 plus the word spacing of 2.
  EXPECT_EQ(formatAt(*doc, 1).fontLetterSpacing(), 3);

  // No spacing asked for: a kern of 0, also over what the import took from the style itself.
  doc = importHtmlText("<span style=\"letter-spacing: 1.5px\">ab</span>", 1920);
  // The fragment's 1.5px is not a whole number of pixels and is not taken as a spacing, so 0 must
  // replace the 1.5 that Qt read from the style.
  EXPECT_EQ(formatAt(*doc, 0).fontLetterSpacingType(), QFont::AbsoluteSpacing);
  EXPECT_EQ(formatAt(*doc, 0).fontLetterSpacing(), 0);
}

TEST(HtmlTextImport, LineHeightsPerParagraphFromItsFirstFont) {
  struct Case {
    const char* lineHeight;
    QTextBlockFormat::LineHeightTypes type;
    double first, second;  // the two paragraphs' line heights
  };
  // The first paragraph starts at 5rem, or 96 pixels, the second at the default 48. From a factor
  // of 1 on the height is a minimum in pixels, so 150% gives 144 and 72. Below 1 it is a
  // percentage, which is the same for both paragraphs although their fonts differ.
  const Case cases[] = {
      {"line-height: 150%", QTextBlockFormat::MinimumHeight, 1.5 * 96, 1.5 * 48},
      {"line-height: 80%", QTextBlockFormat::ProportionalHeight, 90, 90},  // a multiple of 0.9
      {"line-height: 0%", QTextBlockFormat::ProportionalHeight, 50, 50},   // a factor just above 0
      {"line-height: 100%", QTextBlockFormat::MinimumHeight, 96, 48},
  };
  for (const Case& c : cases) {
    auto doc = importHtmlText(std::string("<p style=\"") + c.lineHeight +
                                  "\"><span style=\"font-size: 5rem;\">Big</span> small</p><p>plain</p>",
                              1920);
    // The loop reads two blocks, so a different number of paragraphs has to end the test here.
    ASSERT_EQ(doc->blockCount(), 2) << c.lineHeight;
    const QTextBlockFormat first = doc->begin().blockFormat(), second = doc->begin().next().blockFormat();
    EXPECT_EQ(first.lineHeightType(), c.type) << c.lineHeight;
    EXPECT_DOUBLE_EQ(first.lineHeight(), c.first) << c.lineHeight;
    EXPECT_EQ(second.lineHeightType(), c.type) << c.lineHeight;
    EXPECT_DOUBLE_EQ(second.lineHeight(), c.second) << c.lineHeight;
  }
  // Without a line height the factor is 1: lines at least as high as the font.
  auto doc = importHtmlText("<p>a</p>", 1920);
  EXPECT_EQ(doc->begin().blockFormat().lineHeightType(), QTextBlockFormat::MinimumHeight);
  EXPECT_DOUBLE_EQ(doc->begin().blockFormat().lineHeight(), 48);
}

TEST(HtmlTextImport, TheImportsClosingLineBreakGoesAndTheFragmentsOwnStays) {
  struct Case {
    const char* fragment;
    QString text;
  };
  // U+2028 is a line break inside a block and U+2029 the border between two blocks. A newline in
  // the fragment starts a new block and is not folded into a space as HTML usually does.
  const Case cases[] = {
      {"a<br>", QStringLiteral("a")},         {"<p>a</p><p></p>", QStringLiteral("a")},
      {"a<br>\n", QStringLiteral("a\u2028")},  // the fragment has a break of its own
      {"a\nb", QStringLiteral("a\u2029b")},   {"a<br>b", QStringLiteral("a\u2028b")},
  };
  for (const Case& c : cases) EXPECT_EQ(importHtmlText(c.fragment, 1920)->toRawText(), c.text) << c.fragment;
}

TEST(HtmlTextImport, InlineFontsOfStyledElements) {
  struct Case {
    const char* fragment;
    const char* word;
    QString family;  // empty: not checked
    int weight;
    bool italic;
  };
  const Case cases[] = {
      {"<span style=\"font-family: &quot;DejaVu Serif&quot;;\">word</span>", "word", "DejaVu Serif", 400, false},
      {"<span style=\"font-weight: bold;\">word</span>", "word", "Arial", 400, false},  // a keyword counts as 400
      {"<span style=\"font-weight: 650;\">word</span>", "word", "", 700, false},
      {"<span style=\"font-weight: 649;\">word</span>", "word", "", 600, false},
      {"<span style=\"font-weight: 650;\"><span style=\"color: red;\">word</span></span>", "word", "", 700, false},
      // A paragraph without a style leaves what lies below it to the import.
      {"<p><span style=\"font-weight: bold;\">word</span></p>", "word", "", 700, false},
      // Italic is each element's own.
      {"<span style=\"font-style: italic;\"><span style=\"color: red;\">word</span></span>", "word", "", 400, false},
      {"<span style=\"font-style: italic;\">word</span>", "word", "", 400, true},
      {"<span style=\"font-style: italic;\"><i>word</i></span>", "word", "", 400, true},
      {"<span style=\"font-family: Foo\">word</span>", "word", "Arial", 400, false},  // no closing ";"
  };
  for (const Case& c : cases) {
    auto doc = importHtmlText(c.fragment, 1920);
    const int i = at(*doc, QString::fromUtf8(c.word));
    ASSERT_GE(i, 0) << c.fragment;
    // The first character stands for the whole word.
    const QFont f = formatAt(*doc, i).font();
    if (!c.family.isEmpty()) {
      // The wrapper's font is a list of families, so only the first one is compared.
      EXPECT_EQ(f.families().value(0), c.family) << c.fragment;
    }
    EXPECT_EQ(f.weight(), c.weight) << c.fragment;
    EXPECT_EQ(f.italic(), c.italic) << c.fragment;
    // Setting family, weight and italic must not reset the size: 2.5rem at 19.2 pixels is 48.
    EXPECT_EQ(f.pixelSize(), 48) << c.fragment;  // the size the import gave it
  }
}

TEST(HtmlTextImport, RepeatedWordsEachGetTheirOwnFont) {
  // Fonts are matched to words by their text, so each search has to go on behind the word before
  // it. The first word uses up its place although its font is left alone; otherwise the serif font
  // would land on it.
  auto doc =
      importHtmlText("<b>word</b> <span style=\"font-family: &quot;DejaVu Serif&quot;;\">word</span> "
                     "<span style=\"font-weight: 300;\">word</span><span style=\"font-weight: 800;\">word</span>",
                     1920);
  ASSERT_EQ(doc->toRawText(), QStringLiteral("word word wordword"));
  // The words start at 0, 5, 10 and 14. The last two touch, so their border is found by length and
  // not by a space.
  const QFont bold = formatAt(*doc, 0).font(), serif = formatAt(*doc, 5).font(), light = formatAt(*doc, 10).font(),
              heavy = formatAt(*doc, 14).font();
  EXPECT_EQ(bold.weight(), 700);  // not reached by the walk: the import's bold
  EXPECT_NE(bold.families().value(0), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(serif.families().value(0), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(serif.weight(), 400);
  EXPECT_EQ(light.weight(), 300);
  EXPECT_EQ(heavy.weight(), 800);
}

TEST(HtmlTextImport, AnEmptyLineKeepsTheSizeOfTheTextBeforeIt) {
  auto doc =
      importHtmlText("<span style=\"font-size: 5rem;\">A</span>\n\n<span style=\"font-size: 1rem;\">b</span>", 1920);
  // Two newlines give three blocks: "A", an empty one and "b".
  ASSERT_EQ(doc->blockCount(), 3);
  const QTextBlock empty = doc->begin().next();
  EXPECT_TRUE(empty.text().isEmpty());
  // The empty block has no character to carry a size, so its block format must hold the 96 pixels
  // of the "A" before it. The 19 below is 1rem, 19.2, as a whole number.
  EXPECT_EQ(empty.charFormat().font().pixelSize(), 96);
  EXPECT_EQ(formatAt(*doc, doc->begin().next().next().position()).font().pixelSize(), 19);
  // A line break alone between sizes likewise.
  doc = importHtmlText("<span style=\"font-size: 5rem;\">A</span><br><span style=\"font-size: 1rem;\">b</span>", 1920);
  ASSERT_EQ(doc->toRawText(), QStringLiteral("A\u2028b"));
  // Position 1 is the line break itself, which takes the size of the "A" and not that of the "b".
  EXPECT_EQ(formatAt(*doc, 1).font().pixelSize(), 96);
}

TEST(HtmlTextImport, WhatCannotBeImportedIsShownAsWritten) {
  testing::LogLines log;
  // Two ways to fail: a text that ends in the middle of a UTF-8 character, and 20000 elements
  // nested in one another.
  for (const std::string& bad : {std::string("caf\xC3"), [] {
                                   std::string deep;
                                   for (int i = 0; i < 20000; ++i) deep += "<b>x";
                                   return deep;
                                 }()}) {
    auto doc = importHtmlText(bad, 1920);
    // What is shown is the whole wrapped document, tags included, and not just the fragment.
    const QString text = doc->toPlainText();
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("<html style=\"font-family: Arial, Helvetica, sans-serif; font-size: 19.2px\">")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("</div></body></html>")));
    EXPECT_FALSE(formatAt(*doc, 0).hasProperty(QTextFormat::FontPixelSize));  // no attributes
  }
  // One log line for each of the two texts.
  EXPECT_EQ(log.count("cannot be imported"), 2);
}

TEST(HtmlTextImport, LongAndBrokenMarkupIsImported) {
  std::string big;
  // One paragraph is 98 bytes long, so 100 KB hold about 1045 of them, enough for the check of
  // more than 1000 blocks.
  while (big.size() < 100 * 1024)
    big += "<p style=\"color: red\">Lorem <b>ipsum</b> dolor <span style=\"font-weight: 700;\">sit</span> amet</p>";
  auto doc = importHtmlText(big, 1920);
  EXPECT_GT(doc->blockCount(), 1000);
  EXPECT_TRUE(doc->toRawText().endsWith(QStringLiteral("Lorem ipsum dolor sit amet")));
  // The search starts 20 characters before the end, inside the last paragraph of 26, so it finds
  // the last "sit". Its weight shows that the fonts were still matched correctly after a thousand
  // repeats.
  EXPECT_EQ(formatAt(*doc, at(*doc, "sit", int(doc->toRawText().size()) - 20)).font().weight(), 700);

  // None of the three elements is closed. The empty div may leave white space at the end, which
  // the comparison trims.
  doc = importHtmlText("<span style=\"font-weight: 700;\">open <i>ended <div>", 1920);
  EXPECT_EQ(doc->toRawText().trimmed(), QStringLiteral("open ended"));
  EXPECT_EQ(formatAt(*doc, 0).font().weight(), 700);
}

}  // namespace
}  // namespace oblanto
