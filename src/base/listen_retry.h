#pragma once

#include <chrono>

namespace oblanto {

// How long a listener whose port another program holds waits before it tries the port again: a
// port busy for a moment at the start must not leave the local API or touch dead until a restart.
inline constexpr std::chrono::seconds kListenRetryInterval{30};

}  // namespace oblanto
