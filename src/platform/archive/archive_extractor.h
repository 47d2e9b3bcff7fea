#pragma once

#include <string>

#include "platform/archive/safe_archive_extract.h"

namespace oblanto {

// The archive reader plugin's one entry point (see extractArchiveSafely): false when the archive
// is refused, `refusal` then saying why. Only the plugin links the archive library and the
// compressions it brings, so a player that unpacks nothing never loads them.
using ExtractArchive = bool (*)(const char* archive, const char* target, const ArchiveExtractRules& rules,
                                std::string& refusal);
inline constexpr const char* kExtractArchiveSymbol = "oblantoExtractArchive";

}  // namespace oblanto
