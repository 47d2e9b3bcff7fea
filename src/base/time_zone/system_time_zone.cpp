/*
 * Asks the environment, a symbolic link and a text file for the zone, without checking that the
 * answer names one.
 */
#include "base/time_zone/system_time_zone.h"

#include <cstdlib>
#include <fstream>

namespace oblanto::system_time_zone {

std::optional<std::string> tzVariable() {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr || *tz == '\0') return std::nullopt;
  return std::string(tz);
}

std::optional<std::string> localtimeTarget(const std::filesystem::path& link) {
  std::error_code ec;
  // Resolves one link only and may give a relative path; a regular file in its place is an error,
  // hence nullopt.
  auto target = std::filesystem::read_symlink(link, ec);
  if (ec) return std::nullopt;
  return target.string();
}

std::optional<std::string> timezoneFileName(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string name;
  if (in >> name) return name;
  return std::nullopt;
}

}  // namespace oblanto::system_time_zone
