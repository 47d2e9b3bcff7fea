#pragma once

#include "playlist/model/content/content_type.h"

namespace oblanto {

// Lets the element's metadata correct its kind ("adManager", "playlist", "widget": slider, clock,
// weather); the change is written into content.data.type.
void applyKindCorrections(ContentType& content);

// The kind that picks the view model: the hand-over data's type when present, else data.type.
ComponentType selectedKind(const ContentType& content);

}  // namespace oblanto
