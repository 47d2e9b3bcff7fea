/*
 * Reads and writes a list of ids as one JSON array; a missing file gives none, a faulty one an
 * empty list with a reason.
 */
#include "core/files/display_groups_file.h"

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/file_text.h"

namespace oblanto {

namespace fs = std::filesystem;

fs::path DisplayGroupsFile::in(const fs::path& settingsFolder) {
  return settingsFolder / "adscheduler" / "displaygroups.json";
}

std::optional<std::vector<std::string>> DisplayGroupsFile::read(const fs::path& file, std::string* problem,
                                                                bool* unreadable) {
  // Both output pointers may be null, and both stay untouched when the file is missing or read
  // well.
  auto fault = [&](const char* why, bool notRead = true) {
    if (problem) *problem = why;
    if (unreadable) *unreadable = notRead;
    return std::vector<std::string>{};
  };
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  if (fs::file_size(file, ec) > kMaxSize || ec) return fault("it is larger than 1 MiB or cannot be read");
  const auto text = readFileText(file, kMaxSize);
  if (!text) return fault("it cannot be read");
  // The false turns exceptions off: bad JSON comes back as a discarded value.
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  if (json.is_discarded()) return fault("it is not JSON");
  if (!json.is_array()) return fault("it is not a list of texts", false);
  std::vector<std::string> groups;
  for (const auto& entry : json) {
    // One wrong entry rejects the whole list: ["a", 1] yields no ids, not just "a".
    if (!entry.is_string()) return fault("it is not a list of texts", false);
    groups.push_back(entry.get<std::string>());
  }
  return groups;
}

bool DisplayGroupsFile::write(const fs::path& file, const std::vector<std::string>& groups) {
  // The write returns a failure or nothing, hence the negation.
  return !writeFileAtomically(file, nlohmann::json(groups).dump(2));
}

}  // namespace oblanto
