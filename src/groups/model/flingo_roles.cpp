/*
 * Maps the role text to discovery halves by exact match; other texts run neither.
 */
#include "groups/model/flingo_roles.h"

namespace oblanto {

FlingoHalves flingoHalvesFor(std::string_view role) { return {role == "actor", role == "controller"}; }

FlingoHalves flingoHalvesAtStart(std::string_view role, bool /*registeredBefore*/) { return flingoHalvesFor(role); }

}  // namespace oblanto
