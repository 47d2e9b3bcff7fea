/*
 * Stateless arithmetic that turns a component's frame into lengths by fixed fractions.
 */
#include "menu/model/component_menu_layout.h"

#include <algorithm>

namespace oblanto {

MenuBarMetrics menuBarMetrics(double barHeight, double textWidth) {
  const double label = 0.8 * barHeight;
  return MenuBarMetrics{label, 0.5 * label, 0.1 * label, label + textWidth};
}

ListViewMetrics listViewMetrics(double width, double height) {
  return ListViewMetrics{0.05 * std::min(width, height), height / 20};
}

ListRowMetrics listRowMetrics(double listHeight, double rowHeight) {
  // Here `rowHeight` is a share of the list: 0.1 of a list 500 high gives rows of 50.
  const double h = listHeight * rowHeight;
  return ListRowMetrics{h, 0.02 * listHeight, h / 3, 0.3 * h, 0.185 * h, 0.1 * h};
}

}  // namespace oblanto
