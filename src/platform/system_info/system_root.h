#pragma once

// The folder that stands for "/" when the machine's files are read: "/" on the player, a fixture
// tree in tests. Reads never throw: a missing or unreadable file is none.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

class SystemRoot {
 public:
  SystemRoot() : root_("/") {}
  explicit SystemRoot(std::filesystem::path root);

  const std::filesystem::path& path() const { return root_; }
  // `absolute` ("/proc/stat") under the root.
  std::filesystem::path operator()(std::string_view absolute) const;

  // The file's bytes (kernel files report no size, so it is read to its end); none when it cannot
  // be opened or read, or is larger than `limit`.
  std::optional<std::string> readText(std::string_view absolute, std::size_t limit = 4u << 20) const;
  // The names in a folder, sorted; empty when it is missing.
  std::vector<std::string> list(std::string_view absoluteFolder) const;
  bool exists(std::string_view absolute) const;

 private:
  std::filesystem::path root_;
};

}  // namespace oblanto
