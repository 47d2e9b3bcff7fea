/*
 * Maps absolute system paths into a chosen root folder; readText(), list() and exists() all go
 * through operator(), so a different root redirects every read.
 */
#include "platform/system_info/system_root.h"

#include <algorithm>

#include "base/file_text.h"

namespace oblanto {

SystemRoot::SystemRoot(std::filesystem::path root) : root_(std::move(root)) {}

// Leading slashes are stripped because joining an absolute path would discard the root:
// "/proc/stat" under "/tmp/tree" becomes "/tmp/tree/proc/stat".
std::filesystem::path SystemRoot::operator()(std::string_view absolute) const {
  while (!absolute.empty() && absolute.front() == '/') absolute.remove_prefix(1);
  return absolute.empty() ? root_ : root_ / std::filesystem::path(absolute);
}

std::optional<std::string> SystemRoot::readText(std::string_view absolute, std::size_t limit) const {
  return readFileText((*this)(absolute), limit);
}

std::vector<std::string> SystemRoot::list(std::string_view absoluteFolder) const {
  std::vector<std::string> names;
  std::error_code ec;
  // An error ends the loop, keeping the names gathered so far.
  for (std::filesystem::directory_iterator it((*this)(absoluteFolder), ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool SystemRoot::exists(std::string_view absolute) const {
  std::error_code ec;
  return std::filesystem::exists((*this)(absolute), ec);
}

}  // namespace oblanto
