#pragma once

#include <cstddef>
#include <functional>

namespace oblanto {

// A uniform pick in [0, n) for n > 0; injected so that tests pin every random choice.
using RandomBelow = std::function<std::size_t(std::size_t n)>;

// A source seeded from the system's entropy, for production use.
RandomBelow systemRandom();

}  // namespace oblanto
