#pragma once

#include <string>

#include "base/text.h"

namespace oblanto {

// The rendered template of an HTML text with its two literal repairs: "%EE%BC%9B" becomes the
// private-use character U+F8FF, and pure black "rgb(0, 0, 0)" becomes "rgb(1, 1, 1)".
std::string htmlFragment(const std::string& renderedText);

// The fixed document around a fragment: Arial, 2.5 rem high, grey #DDDDDD, white space kept; the
// rem unit is a hundredth of the layout's reference width.
std::string htmlTextDocument(const std::string& fragment, double referenceWidth);

// The same lengths in whole pixels: the rich-text engine of the views knows no rem unit and reads
// pixel lengths as whole numbers only.
std::string remToPixels(const std::string& html, double remUnit);


}  // namespace oblanto
