/*
 * Gives QML the component menu measures by name: each method asks the layout model for its metrics
 * and copies them into a new map. Nothing is stored, so equal arguments need no earlier call.
 */
#include "menu/views/component_menu_layout_values.h"

#include "menu/model/component_menu_layout.h"

namespace oblanto {

QVariantMap ComponentMenuLayout::bar(double barHeight, double textWidth) const {
  const MenuBarMetrics m = menuBarMetrics(barHeight, textWidth);
  return {{"labelHeight", m.labelHeight},
          {"fontSize", m.fontSize},
          {"leadingInset", m.leadingInset},
          {"labelWidth", m.labelWidth}};
}

QVariantMap ComponentMenuLayout::list(double width, double height) const {
  const ListViewMetrics m = listViewMetrics(width, height);
  return {{"margin", m.margin}, {"headlineFontSize", m.headlineFontSize}};
}

QVariantMap ComponentMenuLayout::row(double listHeight, double rowHeight) const {
  const ListRowMetrics m = listRowMetrics(listHeight, rowHeight);
  // This height is the one the metrics return, which need not be the argument.
  return {{"rowHeight", m.rowHeight}, {"spacing", m.spacing},
          {"fontSize", m.fontSize},   {"commentFontSize", m.commentFontSize},
          {"inset", m.inset},         {"cornerRadius", m.cornerRadius}};
}

}  // namespace oblanto
