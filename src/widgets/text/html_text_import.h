#pragma once

#include "widgets/text/html_text_pictures.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace oblanto {

// The rich text of an HTML text component: the rendered template with its literal repairs, in
// the fixed wrapper, imported by Qt's rich-text engine and then corrected where that engine falls
// short: the fonts of inline styles (family, weight, italic), one letter spacing for the whole
// text and extra spacing on every space, minimum line heights, no closing line break of the
// import, and line breaks in the font of the text before them. Lengths are in design pixels of
// a layout `referenceWidth` wide. A document the engine cannot take (ill-formed UTF-8, elements
// nested too deep to import in reasonable time) comes back as the wrapper's plain text. Its
// pictures are those of `mediaFolder` (see GuardedHtmlDocument).
std::unique_ptr<GuardedHtmlDocument> importHtmlText(
    const std::string& renderedText, double referenceWidth,
    const std::optional<std::filesystem::path>& mediaFolder = std::nullopt);

}  // namespace oblanto
