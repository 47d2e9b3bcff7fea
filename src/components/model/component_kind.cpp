/*
 * Settles an element's kind in two steps: applyKindCorrections writes what the metadata says into
 * the data, and selectedKind reads it, so the corrections must run first to count.
 */
#include "components/model/component_kind.h"

#include "base/text.h"

namespace oblanto {

void applyKindCorrections(ContentType& content) {
  if (!content.data) return;
  // The first matching entry in list order wins.
  for (const auto& meta : content.metadata()) {
    if (meta.name == "adManager") {
      content.data->type = ComponentType::admanager;
      break;
    }
    if (meta.name == "playlist") {
      content.data->type = ComponentType::playlist;
      break;
    }
  }
  // Checked last, so a recognised widget overrides the loop's choice. "Clock" matches in any case,
  // "slider" only exactly.
  const MetaType* widget = MetaType::first("widget", content.metadata());
  if (widget == nullptr || !widget->value) return;
  if (*widget->value == "slider") content.data->type = ComponentType::slider;
  const std::string lower = lowerAscii(*widget->value);
  if (lower == "clock") content.data->type = ComponentType::clock;
  if (lower == "weather") content.data->type = ComponentType::weather;
}

ComponentType selectedKind(const ContentType& content) {
  if (content.flingoData()) return content.flingoData()->type;
  return content.data ? content.data->type : ComponentType::shape;
}

}  // namespace oblanto
