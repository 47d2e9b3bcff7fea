/*
 * Prepares the markup of an HTML text as plain string work, without parsing it. htmlFragment makes
 * the literal repairs, htmlTextDocument puts a fragment into the fixed wrapper, and remToPixels
 * rewrites rem and px lengths as whole pixels.
 */
#include "widgets/text/model/html_text_document.h"

#include <charconv>
#include <cmath>
#include <regex>

namespace oblanto {
namespace {

// The search resumes behind the inserted text, so a replacement is not searched again. `from` must
// not be empty, since it would match everywhere and the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string htmlFragment(const std::string& renderedText) {
  std::string s = renderedText;
  replaceAll(s, "%EE%BC%9B", "\xEF\xA3\xBF");
  replaceAll(s, "rgb(0, 0, 0)", "rgb(1, 1, 1)");
  return s;
}

std::string htmlTextDocument(const std::string& fragment, double referenceWidth) {
  // A width of 1920 gives a rem of 19.2 pixels, so the wrapper's 2.5rem text is 48 pixels high.
  const std::string rem = decimalText(referenceWidth / 100.0);
  return "<html style=\"font-family: Arial, Helvetica, sans-serif; font-size: " + rem +
         "px\"><body style=\"margin: 0px; -webkit-font-smoothing: antialiased;\">"
         "<div style=\"width: 100%; position: absolute; white-space: pre-wrap; outline: none; overflow: hidden; "
         "font-size: 2.5rem; color: #DDDDDD; boxSizing: border-box; whiteSpace: pre-wrap; wordWrap: break-word; "
         "overflowWrap: break-word;\">" +
         fragment + "</div></body></html>";
}

std::string remToPixels(const std::string& html, double remUnit) {
  static const std::regex rem(R"((-?(?:[0-9]+\.?[0-9]*|\.[0-9]+))(rem|px)\b)");
  std::string out;
  auto last = html.cbegin();
  for (std::sregex_iterator it(html.begin(), html.end(), rem), end; it != end; ++it) {
    const auto& m = *it;
    out.append(last, m[0].first);
    double number = 0;
    const std::string digits = m[1].str();
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec == std::errc() && p == digits.data() + digits.size()) {
      // With a unit of 19.2, "2.5rem" becomes "48px"; halves round away from zero, so "0.5px"
      // becomes "1px".
      const double pixels = m[2] == "rem" ? number * remUnit : number;
      out += std::to_string(std::llround(pixels)) + "px";
    } else {
      // A number from_chars refuses, such as one beyond the range of double, stays as written.
      out += m[0].str();
    }
    last = m[0].second;
  }
  out.append(last, html.cend());
  return out;
}

}  // namespace oblanto
