/*
 * Parses an HTML document and lists its text nodes in order, each with the font that the inline
 * styles around it ask for. htmlDocumentText walks the tree with its own stack, and inlineFont
 * derives each styled element's font from its parent's. The font weight stays a text during the
 * walk; inlineFontWeight turns such a text into a number.
 */
#include "widgets/text/model/html_inline_fonts.h"

#include <gumbo.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

namespace oblanto {
namespace {

// The value after the first "<name>: " up to the next ";", with ";" and double quotes removed;
// nothing without the name or the ";".
std::optional<std::string> styleValue(std::string_view style, std::string_view name) {
  // The name is matched as plain text with its colon and one space, so "font-weight:700;" gives
  // nothing.
  const auto at = style.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = style.substr(at + name.size());
  const auto end = rest.find(';');
  if (end == std::string_view::npos) return std::nullopt;
  std::string value(rest.substr(0, end));
  value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
  return value;
}

struct Visit {
  const GumboNode* node;
  HtmlInlineFont font;
  bool styled;
  unsigned next = 0;  // the next child to visit
};

}  // namespace

// With the style `font-family: "Open Sans", serif; font-weight: 700` the family is `Open Sans,
// serif`, while the weight, lacking its ";", is the parent's.
HtmlInlineFont inlineFont(std::string_view style, const HtmlInlineFont& parent) {
  HtmlInlineFont out;
  out.family = styleValue(style, "font-family: ").value_or(parent.family);
  out.weight = styleValue(style, "font-weight: ").value_or(parent.weight);
  out.italic = styleValue(style, "font-style: ") == "italic";
  return out;
}

int inlineFontWeight(std::string_view weight) {
  // from_chars takes no plus sign, so one is dropped: "+700" gives 700. "+-5" keeps its plus and
  // ends as 400, like "bold" or a number too large for int.
  if (weight.size() > 1 && weight.front() == '+' && weight[1] != '-') weight.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(weight.data(), weight.data() + weight.size(), value);
  if (weight.empty() || ec != std::errc() || end != weight.data() + weight.size()) return 400;
  return value;
}

HtmlDocumentText htmlDocumentText(const std::string& document) {
  // The nodes belong to the parser's output and die with it on return, so the result holds copies
  // of their text.
  std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> parsed(
      gumbo_parse_with_options(&kGumboDefaultOptions, document.data(), document.size()),
      [](GumboOutput* out) { gumbo_destroy_output(&kGumboDefaultOptions, out); });
  HtmlDocumentText out;
  if (!parsed || !parsed->root) return out;
  // Depth first in document order, without recursion: unclosed tags nest as deep as the text is long.
  std::vector<Visit> stack;
  auto enter = [&](const GumboNode* element, const HtmlInlineFont& parentFont, bool parentStyled) {
    const GumboAttribute* style = gumbo_get_attribute(&element->v.element.attributes, "style");
    // Once an element lacks a style attribute, everything below it is unstyled too, whatever
    // styles it carries.
    const bool styled = parentStyled && style != nullptr;
    stack.push_back({element, styled ? inlineFont(style->value, parentFont) : parentFont, styled});
    out.elementDepth = std::max(out.elementDepth, stack.size());
  };
  enter(parsed->root, {"Arial", "400", false}, true);
  while (!stack.empty()) {
    Visit& top = stack.back();
    const GumboVector& children = top.node->v.element.children;
    if (top.next >= children.length) {
      stack.pop_back();
      continue;
    }
    // The index moves on before enter is called, so the walk resumes at the next sibling once this
    // child's subtree is done.
    const auto* child = static_cast<const GumboNode*>(children.data[top.next++]);
    switch (child->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        // enter pushes onto the vector that `top` points into and may move its elements, so the
        // font is copied first and `top` is not used afterwards.
        const HtmlInlineFont font = top.font;
        enter(child, font, top.styled);
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE: out.textNodes.push_back({child->v.text.text, top.styled, top.font}); break;
      default: break;
    }
  }
  return out;
}

}  // namespace oblanto
