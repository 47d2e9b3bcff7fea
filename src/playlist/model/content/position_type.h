#pragma once

// Where a component sits: fractions of the area that shows the slide's components.

#include <string>

#include "playlist/model/reading/shared_text.h"

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct PositionType {
  SharedText<> type;  // carried ("relative" in the player's own builders); placement ignores it
  float x = 0;
  float y = 0;
  float z = 0;  // kept, not used for stacking
  float width = 0;
  float height = 0;

  // Every key is required; a number that is NaN or infinite fails with ParserError::invalidPosition.
  static PositionType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;

  friend bool operator==(const PositionType&, const PositionType&) = default;
};

}  // namespace oblanto
