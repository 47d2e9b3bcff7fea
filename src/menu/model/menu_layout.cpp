/*
 * Computes menu sizes as plain proportions of the frame, so a menu looks alike at any resolution.
 * Nothing is stored: callers pass the same height and factor again, and the headline, list and
 * card sizes agree only if they do. Text widths come from a measuring function supplied by the
 * caller.
 */
#include "menu/model/menu_layout.h"

namespace oblanto {

// Written so that NaN, like 0 and below, falls back to 1.
double menuSizeFactor(double menuSize) { return menuSize > 0 ? menuSize : 1.0; }

MenuGridMetrics menuGridMetrics(double h, double rowHeight) {
  // A list 278 high with factor 1 gives cards of 230, a spacing of 40 and insets of 27.8 and 80.
  return {rowHeight * (h * 0.8 * 230.0 / 222.4), h * 40.0 / 278.0 * rowHeight, h * 0.1 * rowHeight,
          h * 80.0 / 278.0 * rowHeight};
}

// The picture takes 180/230 of the card's height, as in menuCardMetrics, and the width follows the
// picture: a 230 high card at 16/9 is 320 wide.
double menuCardWidth(double cardHeight, double aspectRatio) { return cardHeight * aspectRatio * 180.0 / 230.0; }

std::vector<std::size_t> menuLineStarts(const std::vector<double>& extents, double available, double spacing) {
  std::vector<std::size_t> starts;
  double used = 0;
  for (std::size_t i = 0; i < extents.size(); ++i) {
    // A rounding error must not push the last card that fits onto the next line.
    if (starts.empty() || used + spacing + extents[i] > available + 1e-6) {
      starts.push_back(i);
      used = extents[i];
    } else {
      used += spacing + extents[i];
    }
  }
  return starts;
}

MenuHeadlineMetrics menuHeadlineMetrics(double h, double rowHeight) {
  return {h / 9.0, rowHeight * 0.24691358024691357 * h, h * 0.03};
}

double menuListHeight(double h, double rowHeight, bool headlineAbove) {
  if (!headlineAbove) return h;
  const MenuHeadlineMetrics m = menuHeadlineMetrics(h, rowHeight);
  // A layer 900 high loses 100 for the headline and 27 above it, leaving 773.
  return h - m.height - m.top;
}

double menuHeaderHeight(double listHeight) { return listHeight / 9.0; }
double menuHeaderTextInset(double headerHeight) { return headerHeight * 27.930935251798562 / 46.888888888888886; }

MenuCardMetrics menuCardMetrics(double h) {
  const double picture = h * 180.0 / 230.0;
  return {picture, h * 30.0 / 230.0, h * 5.0 / 230.0, picture * 0.1, picture / 5.0, picture * 2.0 / 180.0};
}

ChannelMenuMetrics channelMenuMetrics(double w, double h, double menuSize) {
  const double m = menuSizeFactor(menuSize);
  const double bar = h / 10.0 * m;
  return {bar, 0.8 * w, h * 25.0 / 1080.0, 0.612 * bar, 0.306 * bar, w, h * 0.3 * m, 0.51 * bar, 0.5 * 0.51 * bar};
}

double channelLabelWidth(const std::string& name, double barHeight, const TextWidth& textWidth) {
  const double s = 0.51 * barHeight;
  // The label's height serves as its side padding; without a measuring function only that padding
  // remains.
  return s + (textWidth ? textWidth(name, 0.5 * s) : 0.0);
}

double channelBarWidth(const std::vector<std::string>& names, double barHeight, double available,
                       const TextWidth& textWidth) {
  const double s = 0.51 * barHeight;
  double sum = 0.2 * s;
  for (const std::string& name : names) sum += channelLabelWidth(name, barHeight, textWidth);
  return sum > available ? available : sum;
}

double overlayMenuHeight(double h, double menuSize) { return h * 0.3 * menuSizeFactor(menuSize); }
double overlayButtonHeight(double h) { return h * 0.03; }

WebMenuBarMetrics webMenuBarMetrics(double width, double height) {
  // In a width of 1000 the limit is 200: a height of 50 gives wide boxes of 175, a height of 60
  // narrow ones of 48.
  const bool wide = height * 3.5 < width * 0.2;
  return {wide,          wide ? height * 3.5 : height * 0.8,
          height * 0.8,  height * 0.4,
          height * 0.1,  height * 0.1,
          width * 0.015, width * 0.008};
}

}  // namespace oblanto
