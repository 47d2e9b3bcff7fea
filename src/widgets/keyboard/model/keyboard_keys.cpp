/*
 * Reads key records from the XML of a key file and works out what a press on one of them does.
 * readKeyFile walks the array and gives each dictionary to recordOf, which checks values through
 * keyTextOf and keyIntegerOf; a failure at any of these levels ends in an empty list. The caller
 * owns the keyboard state: pressKey changes it and pictureSuffix only reads it, so the picture has
 * to be chosen after the press. keyFrame needs no state and scales the layout to the size asked
 * for.
 */
#include "widgets/keyboard/model/keyboard_keys.h"

#include <unicode/unistr.h>

#include <pugixml.hpp>

#include <charconv>

namespace oblanto {
namespace {

std::optional<std::int64_t> keyIntegerOf(const pugi::xml_node& value) {
  if (std::string_view(value.name()) != "integer") return std::nullopt;
  const std::string_view text = value.child_value();
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be the number. from_chars stops at the first character it can't use, so
  // "12a" leaves `end` short of the text's end; it skips no blanks and takes no plus sign, so "
  // 12" and "+12" fail, as does a number beyond 64 bits.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

// An empty string element gives an empty text, not none, so it still counts as a value that is
// present.
std::optional<std::string> keyTextOf(const pugi::xml_node& value) {
  if (std::string_view(value.name()) != "string") return std::nullopt;
  return std::string(value.child_value());
}

// One dictionary's record; none when a required key is missing or any known key has a value of
// another kind.
std::optional<Preferences> recordOf(const pugi::xml_node& dict) {
  Preferences key;
  bool type = false, character = false, code = false, x = false, y = false, width = false, height = false;
  // Keys and values are siblings that alternate, so each round takes a key element and the next
  // element after it. A name that comes twice keeps its last value.
  for (pugi::xml_node node = dict.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    if (std::string_view(node.name()) != "key") return std::nullopt;
    pugi::xml_node value = node.next_sibling();
    while (value && value.type() != pugi::node_element) value = value.next_sibling();
    // A last key without a value spoils the record.
    if (!value) return std::nullopt;
    const std::string_view name = node.child_value();
    auto setText = [&](std::string& out, bool& seen) {
      auto text = keyTextOf(value);
      if (!text) return false;
      out = std::move(*text);
      seen = true;
      return true;
    };
    auto setNumber = [&](std::int64_t& out, bool& seen) {
      auto number = keyIntegerOf(value);
      if (!number) return false;
      out = *number;
      seen = true;
      return true;
    };
    bool ok = true;
    // The two shift entries may be missing, so their flag is never looked at; a value of the wrong
    // kind still fails the record.
    bool unused = false;
    if (name == "type") ok = setText(key.type, type);
    else if (name == "char") ok = setText(key.character, character);
    else if (name == "keycode") ok = setNumber(key.keycode, code);
    else if (name == "shiftChar") {
      // Read into a local first, so that `shiftChar` stays unset unless the file has it; pressKey
      // relies on that to fall back to upper case.
      std::string text;
      ok = setText(text, unused);
      if (ok) key.shiftChar = std::move(text);
    } else if (name == "shiftKeycode") {
      std::int64_t number = 0;
      ok = setNumber(number, unused);
      if (ok) key.shiftKeycode = number;
    } else if (name == "x") ok = setNumber(key.x, x);
    else if (name == "y") ok = setNumber(key.y, y);
    else if (name == "width") ok = setNumber(key.width, width);
    else if (name == "height") ok = setNumber(key.height, height);
    // A name that is not known leaves `ok` true, so extra entries are accepted with a value of any
    // kind.
    if (!ok) return std::nullopt;
    // Moves onto the value, so that the loop's own step goes past it. Without this the value would
    // be taken for the next key and the record would fail.
    node = value;
  }
  if (!(type && character && code && x && y && width && height)) return std::nullopt;
  return key;
}

// Works on whole Unicode text, not on bytes, so "ä" becomes "Ä" and the result can be longer than
// the input: "ß" becomes "SS".
std::string upperCase(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toUpper().toUTF8String(out);
  return out;
}

}  // namespace

std::vector<Preferences> readKeyFile(std::string_view text) {
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) return {};
  const pugi::xml_node plist = document.child("plist");
  if (!plist) return {};
  pugi::xml_node array;
  for (pugi::xml_node node = plist.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    // A second element beside the array makes the file unreadable, whatever its name.
    if (array || std::string_view(node.name()) != "array") return {};
    array = node;
  }
  if (!array) return {};
  std::vector<Preferences> keys;
  for (pugi::xml_node node = array.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    if (std::string_view(node.name()) != "dict") return {};
    auto key = recordOf(node);
    // One broken record spoils the file: a half keyboard would type the wrong keys.
    if (!key) return {};
    keys.push_back(std::move(*key));
  }
  // An array without dictionaries also gives an empty list, so a caller can't tell it from a
  // failure.
  return keys;
}

KeyPress pressKey(KeyboardState& state, const Preferences& key) {
  KeyPress press;
  if (key.type == "CapsLock") {
    state.capsLock = !state.capsLock;
    press.kind = KeyPress::Kind::capsLock;
    return press;
  }
  if (key.type == "Shift") {
    state.shift = !state.shift;
    press.kind = KeyPress::Kind::shift;
    return press;
  }
  if (key.type == "Close") {
    press.kind = KeyPress::Kind::close;
    return press;
  }
  // The state keys have returned by now, so their codes are not checked. A key out of range keeps
  // the default kind, `ignored`, and leaves a pending shift on.
  if (key.keycode < 0 || key.keycode > kLargestKeyCode) return press;
  press.keycode = key.keycode;
  if (key.type != "Keyboard") {
    press.kind = KeyPress::Kind::special;
    press.text = key.character;
    press.altModifier = true;
    return press;
  }
  press.kind = KeyPress::Kind::character;
  const bool shifted = state.capsLock || state.shift;
  // With shift on, "1" with the shift character "!" types "!", and "a" without one types "A". Caps
  // lock picks the same texts.
  press.text = shifted ? key.shiftChar.value_or(upperCase(key.character)) : key.character;
  press.shiftModifier = shifted;
  // Shift holds for one character, while caps lock stays until it is pressed again.
  state.shift = false;
  return press;
}

std::string_view pictureSuffix(const KeyboardState& state) {
  if (state.capsLock) return "_caps_shift";
  if (state.shift) return "_shift";
  return "_lowercase";
}

KeyFrame keyFrame(const Preferences& key, double width, double height) {
  const double scaleX = width / kKeyboardLayoutWidth;
  const double scaleY = height / kKeyboardLayoutHeight;
  // Halving as a double keeps the half unit of an odd width. On a keyboard 1260 wide the scale is
  // 2, so a key at x 63 with width 63 has its centre at (63 + 31.5) * 2 = 189 and is 126 wide.
  return KeyFrame{(static_cast<double>(key.x) + static_cast<double>(key.width) / 2) * scaleX,
                  (static_cast<double>(key.y) + static_cast<double>(key.height) / 2) * scaleY,
                  static_cast<double>(key.width) * scaleX, static_cast<double>(key.height) * scaleY};
}

}  // namespace oblanto
