#pragma once

#include <cstdint>
#include <vector>

#include "playlist/model/meta_type.h"

namespace oblanto {

// The appearance number a widget's content picks with its metadata entry "style": a decimal
// integer (optional sign, digits only, no blanks, within 64 bits). A missing entry, a missing or
// empty value, or any other text gives 1.
std::int64_t widgetStyle(const std::vector<MetaType>& metadata);

}  // namespace oblanto
