#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

// One directive of an OpenVPN configuration as openvpn 2.6 itself reads it: the words of its line
// after openvpn's tokenizer (blanks part them; "..." and '...' quote, "\" escapes a blank, a "\""
// or itself outside single quotes; "#" or ";" where a word would begin ends the line), the name
// without a leading "--". A line that is a single word <tag> opens an inline block: the directive
// is then the tag and the block's lines up to the first line that begins (after blanks) with
// </tag>, its text in the second word.
struct OpenVpnDirective {
  std::vector<std::string> words;
  bool isInline = false;
  int line = 0;  // of the directive's first line
};

struct OpenVpnReading {
  std::vector<OpenVpnDirective> directives;
  // Set when openvpn would read the text otherwise than a directive list (it warns and skips a
  // line, or stops): an open quote, a backslash before another character, a line of 255 bytes or
  // more (openvpn cuts those), more than 16 words, a NUL or another control character, an inline
  // block without its end tag. The directives are then incomplete.
  std::optional<std::string> refusal;
};

// `text` is a configuration file's content; `blockText` is the text of an inline <connection>
// block, which openvpn reads as a configuration of its own (there a leading byte-order mark is
// no mark).
OpenVpnReading readOpenVpnConfiguration(std::string_view text, bool blockText = false);

}  // namespace oblanto
