/*
 * Reads mount lines word by word, keeps those whose source is a disk device, and undoes the
 * kernel's escapes in the paths. Words are split before unescaping, so a blank inside a mount
 * point cannot shift the fields.
 */
#include "monitoring/model/mount_table.h"

#include <set>

#include "base/text.h"

namespace oblanto {
namespace {

// The kernel writes blank, tab, line feed and backslash as three octal digits.
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Three characters must follow the backslash, and a first digit of at most 3 keeps the value
    // within a byte. "\040" gives 0 + 4 × 8 + 0 = 32, a blank.
    if (text[i] == '\\' && text.size() - i > 3 && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' &&
        text[i + 3] <= '7') {
      out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<MountedVolume> parseMountInfo(std::string_view text) {
  std::vector<MountedVolume> volumes;
  std::set<std::string> seen;
  for (const std::string_view line : textLines(text)) {
    const auto f = blankSeparatedWords(line);
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // The number of optional fields varies, so type and source are found relative to the dash; a
    // line without both is skipped.
    if (f.size() < 5 || dash + 2 >= f.size()) continue;
    MountedVolume v{unescaped(f[4]), unescaped(f[dash + 1]), unescaped(f[dash + 2]), std::string(f[2])};
    if (v.source.rfind("/dev/", 0) != 0 || v.source.rfind("/dev/loop", 0) == 0) continue;
    // Further mounts of a device, such as bind mounts, carry the same number and are dropped here.
    if (!seen.insert(v.deviceNumber).second) continue;
    volumes.push_back(std::move(v));
  }
  return volumes;
}

}  // namespace oblanto
