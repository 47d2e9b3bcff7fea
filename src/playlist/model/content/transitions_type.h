#pragma once

// The entry and exit transitions of a node or content element.

#include "playlist/model/content/transition_type.h"

namespace oblanto {

struct TransitionsType {
  TransitionType in = TransitionType::defaultTransition();
  TransitionType out = TransitionType::defaultTransition();

  // Fails only when the element is not a keyed record; a missing, empty or malformed half is the
  // default transition.
  static TransitionsType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;

  friend bool operator==(const TransitionsType&, const TransitionsType&) = default;
};

}  // namespace oblanto
