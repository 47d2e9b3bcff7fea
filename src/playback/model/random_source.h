#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace oblanto {

// A uniform pick in [0, n) for n > 0; injected so that tests pin every random choice.
using RandomBelow = std::function<std::size_t(std::size_t n)>;

// A source seeded from the system's entropy, for production use.
RandomBelow systemRandom();

// A uniform random permutation of `items` in place (Fisher-Yates), drawn from `random`.
template <class T>
void shuffleWith(std::vector<T>& items, const RandomBelow& random) {
  for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[random(i)]);
}

}  // namespace oblanto
