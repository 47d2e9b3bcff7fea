/*
 * Answers single values from a JSON file that get() finds, checks, reads and parses anew for each
 * lookup, so nothing is cached between calls. Each check that fails ends in an empty object, which
 * the lookups treat like an absent key.
 */
#include "base/settings/managed_configuration.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/file_text.h"
#include "base/logging/log.h"

namespace oblanto::settings {

std::filesystem::path ManagedConfiguration::path() {
  if (const char* custom = std::getenv("OBLANTO_MANAGED_CONFIG"); custom != nullptr && *custom != '\0') return custom;
  return std::filesystem::path(defaultPath);
}

nlohmann::json ManagedConfiguration::get() const {
  const auto file = path();
  struct stat st{};
  // A file that cannot be found is the normal case of an unmanaged machine, so it gives no
  // warning.
  if (::stat(file.c_str(), &st) != 0) return nlohmann::json::object();
  // Mode 0644 passes; 0664 has the group write bit and is refused. stat follows symbolic links, so
  // the mode of the target counts.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    LOG_WARNING("Ignoring the managed configuration {}: it is writable by group or others", file.string());
    return nlohmann::json::object();
  }
  const auto text = readFileText(file, kMaxBytes);
  if (!text) {
    LOG_WARNING("Ignoring the managed configuration {}: {}", file.string(),
                notRegularFile(errno) ? std::string("it is not a regular file")
                : errno == EFBIG      ? "it is larger than " + std::to_string(kMaxBytes) + " bytes"
                                      : std::string(std::strerror(errno)));
    return nlohmann::json::object();
  }
  // The false turns exceptions off: malformed text comes back as a discarded value, tested next.
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    LOG_WARNING("Ignoring the managed configuration {}: it is not a JSON object", file.string());
    return nlohmann::json::object();
  }
  return parsed;
}

std::optional<std::string> ManagedConfiguration::text(const std::string& name) const {
  const auto config = get();
  auto it = config.find(name);
  if (it == config.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool ManagedConfiguration::startWithoutContent() const {
  const auto config = get();
  auto it = config.find("startWithoutContent");
  if (it == config.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  // Only an integer counts here: 1 is true, while 1.0, 2 and "1" are false.
  return it->is_number_integer() && it->get<std::int64_t>() == 1;
}

}  // namespace oblanto::settings
