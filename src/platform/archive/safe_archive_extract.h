#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace oblanto {

// How a downloaded archive is laid out on disk.
struct ArchiveExtractRules {
  // The sum of the bytes of all files; an archive that unpacks to more is refused.
  std::uint64_t maxBytes = 16ull << 20;
  mode_t fileMode = 0600;
  mode_t directoryMode = 0700;
  // Files the archive marks executable get this mode instead (a program release); 0: none.
  mode_t executableMode = 0;
};

// Unpacks the archive (any compression and tar form libarchive reads) into `target`, which must
// not exist yet and is created. Only folders and regular files are accepted: an entry with an
// absolute path, a ".." part, a link of either kind or a device refuses the whole archive. The
// archive's own modes and owners are not kept. On refusal `target` is removed again and the
// reason is answered; none on success.
std::optional<std::string> extractArchiveSafely(const std::filesystem::path& archive,
                                                const std::filesystem::path& target,
                                                const ArchiveExtractRules& rules = {});

}  // namespace oblanto
