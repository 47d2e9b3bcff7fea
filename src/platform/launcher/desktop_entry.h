#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

// The program a desktop's .desktop file describes, as far as starting it with one file goes.
struct DesktopEntry {
  std::string exec;  // the Exec line, its escapes read
  std::string name;
  std::string icon;

  // The entry of the [Desktop Entry] group of a .desktop file; none when the file describes no
  // application or names no command.
  static std::optional<DesktopEntry> parse(std::string_view text);

  // The command line that opens `file`: the Exec line split into its words as the desktop does
  // (quotes, backslashes), its file and URL field codes replaced by `file` (one word, whatever it
  // holds), or the file added at the end when the line has none. `entryPath` is where the entry
  // was read from (%k). None when the line is malformed or empty: such a line runs nothing.
  std::optional<std::vector<std::string>> commandFor(const std::string& file, const std::string& entryPath) const;
};

}  // namespace oblanto
