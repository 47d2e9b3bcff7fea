#pragma once

// Builds a record in place from what `make` returns (a decoder): std::make_shared<T>(BuiltBy{...})
// constructs the shared record from the decoder's result directly, where passing the decoded
// record would make it first and then move every field into the shared block.

#include <utility>

namespace oblanto {

template <typename Make>
struct BuiltBy {
  Make make;
  operator decltype(std::declval<Make&>()())() const { return make(); }
};
template <typename Make>
BuiltBy(Make) -> BuiltBy<Make>;

}  // namespace oblanto
