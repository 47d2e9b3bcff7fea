#pragma once

#include <string>

namespace oblanto {

// A new random (version 4, RFC 4122 variant) UUID in the 8-4-4-4-12 form with upper-case hex
// digits. Each thread draws from its own generator, seeded with 256 bits from the system.
std::string makeUuidV4();

}  // namespace oblanto
