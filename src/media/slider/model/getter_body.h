#pragma once

#include <optional>
#include <string_view>

namespace oblanto {

// The number a device's getter answers: the whole body as a number, else the first member (in
// the order written) of a JSON object, when that member is a number. A body with a line break
// after the number, a string member or any other JSON gives none.
std::optional<double> getterBodyValue(std::string_view body);

}  // namespace oblanto
