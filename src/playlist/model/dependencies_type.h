#pragma once

#include <optional>

#include "playlist/model/validity_type.h"

namespace oblanto::playlist {

// What a node's playing depends on.
struct DependenciesType {
  std::optional<ValidityType> validity;
};

}  // namespace oblanto::playlist
