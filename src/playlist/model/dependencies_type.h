#pragma once

#include <optional>

#include "playlist/model/validity_type.h"

namespace oblanto {

// What a node's playing depends on.
struct DependenciesType {
  std::optional<ValidityType> validity;

  // "validity" if present; one that does not decode fails the dependencies.
  static DependenciesType decode(const XmlValue& value);
};

}  // namespace oblanto
