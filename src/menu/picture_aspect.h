#pragma once

#include <filesystem>
#include <optional>

namespace oblanto {

// A picture's width over height, read from its header alone (a declared size, however large, is
// never decoded); none when the file cannot be read or declares no size.
std::optional<double> imageAspectRatio(const std::filesystem::path& file);

}  // namespace oblanto
