#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

// The font an element's inline style asks for: the family and weight texts, inherited from the
// parent when the style names none (or names one without a closing ";"), and italic, which is the
// element's own.
struct HtmlInlineFont {
  std::string family;
  std::string weight;
  bool italic = false;
};

HtmlInlineFont inlineFont(std::string_view style, const HtmlInlineFont& parent);

// A weight text as a number: a whole decimal number, else 400 (keywords, units, white space).
int inlineFontWeight(std::string_view weight);

// One text node of a document, in document order. Only the nodes reached through elements that
// all carry a style attribute, from the document element down, get their inline font; the others
// keep what the import gave them but still take their place in the text.
struct HtmlTextNode {
  std::string text;
  bool styled = false;
  HtmlInlineFont font;
};

// What the font walk reads of an HTML document (parsed as a browser does): every text node,
// starting from the document element with the family "Arial" and the weight "400", and how deep
// its elements nest.
struct HtmlDocumentText {
  std::vector<HtmlTextNode> textNodes;
  std::size_t elementDepth = 0;
};

HtmlDocumentText htmlDocumentText(const std::string& document);

}  // namespace oblanto
