/*
 * Reads one "style" entry and falls back to 1 at each step that yields no number.
 */
#include "components/model/widget_style.h"

#include "base/number_text.h"

namespace oblanto {

std::int64_t widgetStyle(const std::vector<MetaType>& metadata) {
  const MetaType* entry = MetaType::first("style", metadata);
  if (entry == nullptr || !entry->value) return 1;
  return parseInt64(*entry->value).value_or(1);
}

}  // namespace oblanto
