#pragma once

// The sizes of the menu components on slides: the bar of labels and the list of rows, each a
// fraction of the frame the component is given.

namespace oblanto {

// The bar of a component `barHeight` high: each label 0.8 of it high, its text at half the label's
// height, a margin of that much either side of the text (whose width `textWidth` is measured at
// that size), the row inset at its leading end by a tenth of a label.
struct MenuBarMetrics {
  double labelHeight;
  double fontSize;
  double leadingInset;
  double labelWidth;
};
MenuBarMetrics menuBarMetrics(double barHeight, double textWidth);

// The list component of a `width` x `height` frame: its margin (around the whole and between the
// headline and the list) and the headline's type size.
struct ListViewMetrics {
  double margin;
  double headlineFontSize;
};
ListViewMetrics listViewMetrics(double width, double height);

// One row of a list `listHeight` high, with the menu's row height factor.
struct ListRowMetrics {
  double rowHeight;
  double spacing;  // between rows
  double fontSize;
  double commentFontSize;
  double inset;  // the name's leading and the row's trailing inset
  double cornerRadius;
};
ListRowMetrics listRowMetrics(double listHeight, double rowHeight);

// The movement after which a touch on a menu component is a drag, not a tap.
inline constexpr double kMenuTapSlop = 10;

}  // namespace oblanto
