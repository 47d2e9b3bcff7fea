#pragma once

#include <filesystem>
#include <optional>

namespace oblanto {

// The file of the running program, as the kernel names it; nullopt when it cannot tell.
std::optional<std::filesystem::path> executablePath();

}  // namespace oblanto
