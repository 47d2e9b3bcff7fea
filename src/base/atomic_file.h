#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// Why a write failed: the step and the system's text, and the errno value for callers that
// report the number.
struct FileWriteFailure {
  std::string reason;
  int code = 0;
};

// Replaces the file's whole content so that a reader, or a crash at any moment, sees either the
// old or the new bytes: a temporary file in the same folder, fsync, rename, fsync of the folder.
// Nothing on success.
std::optional<FileWriteFailure> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                                    mode_t mode = 0644);

// The same guarantee for a file that another writer has built under a temporary name in the
// target's folder (a streamed download, an archive written by a library): fsync of the file,
// rename over the target, fsync of the folder. The temporary is removed when this fails.
std::optional<FileWriteFailure> moveFileIntoPlace(const std::filesystem::path& temporary,
                                                  const std::filesystem::path& target);

// A writer killed between creating its temporary file and the rename leaves the temporary file
// behind (".<name>.tmp-XXXXXX"). These remove such files: those of one file, or every one in a
// folder. Only safe while nobody writes them (at start, or under the writers' lock); the number
// removed.
int removeAbandonedTemporaryFiles(const std::filesystem::path& file);
int removeAbandonedTemporaryFilesIn(const std::filesystem::path& folder);

}  // namespace oblanto
