#pragma once

// The sizes of the on-screen menus, each a fraction of the frame it is drawn in: the grid's cards,
// spacing and insets, the headline, the card's parts, the channel menu and the overlay.

#include <functional>
#include <string>
#include <vector>

namespace oblanto {

// The setting "menuSize" as a factor: 0 or less counts as 1.
double menuSizeFactor(double menuSize);

// The grid, in the height `h` of its list (H(C)) and the menu's row height factor.
struct MenuGridMetrics {
  double cardHeight;
  double spacing;  // between cards, along and across the rows
  double insetTopBottom;
  double insetLeftRight;
};
MenuGridMetrics menuGridMetrics(double listHeight, double rowHeight);
// A card of that height for a picture of that aspect.
double menuCardWidth(double cardHeight, double aspectRatio);
// The grid's flow: cards, each `extents[i]` long across the scrolling (its height in a sideways
// grid, its width in a vertical one), taken in order into lines of at most `available` with
// `spacing` between two cards. A card longer than a line has one of its own, so a full-height
// grid has one card per line and a "multirow" one wraps. The index of each line's first card.
std::vector<std::size_t> menuLineStarts(const std::vector<double>& extents, double available, double spacing);

// The headline over the grid of a menu layer of height `h`: its height, its leading padding and
// the padding above it. In a vertical grid it is the list's header instead.
struct MenuHeadlineMetrics {
  double height;
  double leading;
  double top;
};
MenuHeadlineMetrics menuHeadlineMetrics(double layerHeight, double rowHeight);
// The list's height below a headline of those metrics (the whole layer without one).
double menuListHeight(double layerHeight, double rowHeight, bool headlineAbove);
// The header of a vertical grid: a ninth of the list's height, its text inset by this share.
double menuHeaderHeight(double listHeight);
double menuHeaderTextInset(double headerHeight);

// One card of height `h`: the picture, the name under it and the spacing between them.
struct MenuCardMetrics {
  double pictureHeight;
  double labelHeight;
  double spacing;
  double cornerRadius;  // of the picture
  double nameFontSize;  // of the name drawn in place of a missing picture
  double shadowRadius;
};
MenuCardMetrics menuCardMetrics(double cardHeight);

// The channel menu of a W x H frame.
struct ChannelMenuMetrics {
  double barHeight;  // Ho
  double barWidth;   // the overview's frame
  double topPadding;
  double pillHeight;  // the bar's grey background
  double pillRadius;
  double rowWidth;
  double rowHeight;    // one program's row
  double labelHeight;  // a channel's label in the bar
  double labelFontSize;
};
ChannelMenuMetrics channelMenuMetrics(double width, double height, double menuSize);

// The channel overview's bar for labels measured by `textWidth` (at a font size): its width for a
// bar of height `barHeight` in `available` points, and one label's width.
using TextWidth = std::function<double(const std::string& text, double fontSize)>;
double channelBarWidth(const std::vector<std::string>& names, double barHeight, double available,
                       const TextWidth& textWidth);
double channelLabelWidth(const std::string& name, double barHeight, const TextWidth& textWidth);

// The overlay of a W x H frame: the program menu's height and the menu button strip's.
double overlayMenuHeight(double height, double menuSize);
double overlayButtonHeight(double height);

// The web content menu bar of a W x H frame. It is wide once H x 3.5 < W x 0.2: its back,
// screenshot and address boxes are then H x 3.5 wide with their words beside the glyphs, else
// H x 0.8 with the glyphs alone; the close box is always H x 0.8 square.
struct WebMenuBarMetrics {
  bool wide;
  double boxWidth;
  double boxHeight;
  double fontSize;  // of glyphs and words
  double cornerRadius;
  double shadowRadius;
  double rowPadding;    // at each side of the row of buttons
  double closePadding;  // around the close glyph
};
WebMenuBarMetrics webMenuBarMetrics(double width, double height);

}  // namespace oblanto
