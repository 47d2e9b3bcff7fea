/*
 * Reads a whole file within a bound and turns every failure into an empty optional, with a warning
 * unless the file is simply not there.
 */
#include "base/logging/own_file.h"

#include <cerrno>
#include <cstring>

#include "base/file_text.h"
#include "base/logging/log.h"

namespace oblanto {

std::optional<std::string> readOwnFile(const std::filesystem::path& path, std::uintmax_t limit) {
  auto text = readFileText(path, limit);
  if (text) return text;
  // Copied at once, since the calls below may overwrite errno.
  const int error = errno;
  if (error == ENOENT || error == ENOTDIR) return std::nullopt;
  const std::string why = notRegularFile(error) ? std::string("it is not a regular file")
                          : error == EFBIG      ? fmt::format("it is larger than {} bytes", limit)
                                                : std::string(std::strerror(error));
  LOG_WARNING("{} is not read, taken as absent: {}", path.string(), why);
  return std::nullopt;
}

}  // namespace oblanto
