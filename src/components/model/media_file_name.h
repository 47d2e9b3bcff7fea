#pragma once

#include <string>

namespace oblanto {

// A media file name from content is a plain name inside its folder: not empty, no separators,
// not "." or "..".
bool isPlainMediaName(const std::string& name);

}  // namespace oblanto
