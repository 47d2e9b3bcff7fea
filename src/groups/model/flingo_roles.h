#pragma once

// Which halves of discovery run for a Flingo role ("flingoType"). Only an actor listens for
// peers' messages and advertises itself, whether registered or not: a player that takes no part,
// fresh from the box or not, shows nothing anybody sends. Only a controller browses.

#include <string_view>

namespace oblanto {

struct FlingoHalves {
  bool listener = false;
  bool browser = false;
  bool operator==(const FlingoHalves&) const = default;
};

// At start-up; `registeredBefore` is the setting RegisteredBefore.
FlingoHalves flingoHalvesAtStart(std::string_view role, bool registeredBefore);
// When the role changes later.
FlingoHalves flingoHalvesFor(std::string_view role);

}  // namespace oblanto
