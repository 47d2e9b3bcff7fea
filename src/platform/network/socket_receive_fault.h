#pragma once

// Why a datagram socket that was reported readable holds nothing to read: an error pending on it,
// or its receiving side shut down. Neither is reported by a read on this system (a pending error
// is taken by the peek that finds no datagram, a shut-down socket reads as empty for good), so a
// receiver would go deaf without a word.

#include <optional>
#include <string>

namespace oblanto {

// The fault's description; none while the socket can still receive.
std::optional<std::string> socketReceiveFault(int descriptor);

}  // namespace oblanto
