#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace oblanto {

// Replaces the file's whole content so that a reader, or a crash at any moment, sees either the
// old or the new bytes: a temporary file in the same folder, fsync, rename, fsync of the folder.
// Returns an empty text on success, else the reason.
std::string writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

}  // namespace oblanto
