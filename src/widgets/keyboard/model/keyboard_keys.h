#pragma once

// The on-screen keyboard without Qt: its keys as read from a key file (an XML property list, an
// array of one dictionary a key, in a layout 630 wide and 255 high), what a press on a key types
// in each state of caps lock and shift, the picture of the state, and where a key lies on a
// keyboard of another size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

// One key. `keycode` is a Qt key value; `shiftKeycode` is carried, not used.
struct Preferences {
  std::string type;  // "Keyboard", "CapsLock", "Shift", "Close", or a special key
  std::string character;
  std::int64_t keycode = 0;
  std::optional<std::string> shiftChar;
  std::optional<std::int64_t> shiftKeycode;
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Preferences&) const = default;
};

// The layout the key places are given in.
inline constexpr double kKeyboardLayoutWidth = 630;
inline constexpr double kKeyboardLayoutHeight = 255;
// The key codes a key event can carry.
inline constexpr std::int64_t kLargestKeyCode = 65535;
// The codes of the editing keys in the key files: ASCII backspace and carriage return.
inline constexpr std::int64_t kBackspaceCode = 8;
inline constexpr std::int64_t kReturnCode = 13;

// The keys of a key file's text, in file order; none at all when the text is no XML property list
// (a binary one included), its root is no array of dictionaries, or any record lacks a required
// key ("type", "char", "keycode", "x", "y", "width", "height") or has a value of another kind.
std::vector<Preferences> readKeyFile(std::string_view text);

struct KeyboardState {
  bool capsLock = false;
  bool shift = false;
  bool operator==(const KeyboardState&) const = default;
};

// What a press does.
struct KeyPress {
  enum class Kind { character, special, capsLock, shift, close, ignored };
  Kind kind = Kind::ignored;
  std::string text;            // what a character or special key types
  std::int64_t keycode = 0;    // the Qt key value
  bool shiftModifier = false;  // a character typed with caps lock or shift
  bool altModifier = false;    // a special key
  bool operator==(const KeyPress&) const = default;
};

// The press of `key` in `state`, and the state after it: caps lock and shift toggle; a character
// key types `char` (with caps lock or shift its `shiftChar`, else `char` in upper case) and clears
// shift; a special key types `char` unshifted and changes nothing. A key whose code lies outside
// 0 to kLargestKeyCode types nothing.
KeyPress pressKey(KeyboardState& state, const Preferences& key);

// "_caps_shift" with caps lock, "_shift" with shift alone, else "_lowercase".
std::string_view pictureSuffix(const KeyboardState& state);

// The place of a key on a keyboard `width` × `height`: its centre and size.
struct KeyFrame {
  double centreX = 0, centreY = 0, width = 0, height = 0;
  bool operator==(const KeyFrame&) const = default;
};
KeyFrame keyFrame(const Preferences& key, double width, double height);

}  // namespace oblanto
