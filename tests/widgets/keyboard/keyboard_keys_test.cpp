// The on-screen keyboard's keys: what a key file gives, what a press types in each state, which
// picture shows, and where a key lies on a keyboard of another size.

#include <gtest/gtest.h>

#include "widgets/keyboard/model/keyboard_keys.h"

namespace oblanto {
namespace {

// Builds the plist dictionary of one key. A key named in drop is left out together with its value,
// which gives the incomplete records; extra goes in verbatim after keycode and is not subject to
// drop. Values are not escaped, so a character such as & or < would have to be passed as an XML
// entity.
std::string record(const std::string& type, const std::string& character, int code, const std::string& extra = "",
                   const char* drop = nullptr) {
  std::string out = "<dict>";
  auto add = [&](const char* key, const std::string& value) {
    if (drop != nullptr && std::string(drop) == key) return;
    out += std::string("<key>") + key + "</key>" + value;
  };
  add("type", "<string>" + type + "</string>");
  add("char", "<string>" + character + "</string>");
  add("keycode", "<integer>" + std::to_string(code) + "</integer>");
  out += extra;
  add("x", "<integer>10</integer>");
  add("y", "<integer>20</integer>");
  add("width", "<integer>40</integer>");
  add("height", "<integer>50</integer>");
  return out + "</dict>";
}

// Wraps finished records in a plist whose root is an array; an empty argument gives a well-formed
// file with no keys.
std::string plist(const std::string& records) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array>)" + records + "</array></plist>";
}

// One bad record costs the whole file: several rows pair the good record a with a broken one and
// still expect 0 keys, not 1. The order does not matter, as the row without type puts the broken
// record first. The cut at 60 characters ends one character into the array's opening tag, since
// the XML declaration takes 38 and the plist tag 21.
TEST(KeyFile, AllKeysOrNone) {
  const std::string a = record("Keyboard", "a", 65);
  const std::string one = record("Keyboard", "1", 49,
                                 "<key>shiftChar</key><string>!</string>"
                                 "<key>shiftKeycode</key><integer>33</integer>");
  struct Row {
    const char* name;
    std::string text;
    std::size_t keys;
  } rows[] = {
      {"two keys", plist(a + one), 2},
      {"no shifted forms needed", plist(a), 1},
      {"one record without height", plist(a + record("Keyboard", "b", 66, "", "height")), 0},
      {"one record without type", plist(record("Keyboard", "b", 66, "", "type") + a), 0},
      {"a code as text",
       plist(a + "<dict><key>type</key><string>Keyboard</string><key>char</key><string>b</string>"
                 "<key>keycode</key><string>66</string><key>x</key><integer>1</integer><key>y</key>"
                 "<integer>1</integer><key>width</key><integer>1</integer><key>height</key><integer>1</integer>"
                 "</dict>"),
       0},
      {"a binary property list", std::string("bplist00\xd1\x01\x02", 11), 0},
      {"broken XML", plist(a).substr(0, 60), 0},
      {"a dictionary at the root", R"(<plist version="1.0"><dict></dict></plist>)", 0},
      {"no plist", "<array></array>", 0},
      {"an empty array", plist(""), 0},
      {"an entry that is no dictionary", plist(a + "<string>x</string>"), 0},
  };
  for (const Row& row : rows) EXPECT_EQ(readKeyFile(row.text).size(), row.keys) << row.name;
  // A count would not notice swapped fields, so one record with both shifted forms is compared
  // whole: 10, 20, 40 and 50 are x, y, width and height as record() writes them.
  const auto keys = readKeyFile(plist(one));
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], (Preferences{"Keyboard", "1", 49, "!", 33, 10, 20, 40, 50}));
}

// The shifted code is optional, so two cases are needed: another value (34 against 33) and no
// value at all must each make the records unequal.
TEST(KeyRecords, DifferInAnyField) {
  Preferences a{"Keyboard", "1", 49, "!", 33, 10, 20, 40, 50};
  Preferences b = a;
  EXPECT_EQ(a, b);
  b.shiftKeycode = 34;
  EXPECT_NE(a, b);
  b.shiftKeycode.reset();
  EXPECT_NE(a, b);
}

// In a state the first flag is caps lock and the second is shift. Shift lasts for one typed
// character and is then cleared, while caps lock stays; both together still give "A", they do not
// cancel out. A shifted "1" types "!" but keeps code 49, not the record's shiftKeycode 33. Without
// a shiftChar the character is upper-cased, beyond ASCII too. A special key types "x" even though
// shift is on and it has an "X", and leaves shift on for the next key.
TEST(KeyPresses, StatesAndKeyTypesGiveTextModifiersAndPicture) {
  const Preferences a{"Keyboard", "a", 65, std::nullopt, std::nullopt, 0, 0, 1, 1};
  const Preferences one{"Keyboard", "1", 49, "!", 33, 0, 0, 1, 1};
  const Preferences umlaut{"Keyboard", "\xc3\xa4", 0xc4, std::nullopt, std::nullopt, 0, 0, 1, 1};
  const Preferences special{"Keyboard2", "x", 88, "X", std::nullopt, 0, 0, 1, 1};
  const Preferences far{"Keyboard", "z", 70000, std::nullopt, std::nullopt, 0, 0, 1, 1};
  using K = KeyPress::Kind;
  // The state after is a column of its own because a press changes the state it is given; the
  // ignored code 70000, above 65535, must leave it as it was.
  struct Row {
    const char* name;
    KeyboardState before;
    const Preferences* key;
    KeyPress press;
    KeyboardState after;
    const char* picture;  // of the state after
  } rows[] = {
      {"a", {false, false}, &a, {K::character, "a", 65, false, false}, {false, false}, "_lowercase"},
      {"shift, a", {false, true}, &a, {K::character, "A", 65, true, false}, {false, false}, "_lowercase"},
      {"caps, a", {true, false}, &a, {K::character, "A", 65, true, false}, {true, false}, "_caps_shift"},
      {"caps and shift, a", {true, true}, &a, {K::character, "A", 65, true, false}, {true, false}, "_caps_shift"},
      {"1", {false, false}, &one, {K::character, "1", 49, false, false}, {false, false}, "_lowercase"},
      {"caps, 1", {true, false}, &one, {K::character, "!", 49, true, false}, {true, false}, "_caps_shift"},
      {"shift, 1", {false, true}, &one, {K::character, "!", 49, true, false}, {false, false}, "_lowercase"},
      {"shift, umlaut",
       {false, true},
       &umlaut,
       {K::character, "\xc3\x84", 0xc4, true, false},
       {false, false},
       "_lowercase"},
      {"special key unshifted, shift kept",
       {false, true},
       &special,
       {K::special, "x", 88, false, true},
       {false, true},
       "_shift"},
      {"a code past 16 bits types nothing",
       {false, true},
       &far,
       {K::ignored, "", 0, false, false},
       {false, true},
       "_shift"},
  };
  for (const Row& row : rows) {
    // A copy, since pressKey writes the new state into its argument and the table is const.
    KeyboardState state = row.before;
    EXPECT_EQ(pressKey(state, *row.key), row.press) << row.name;
    EXPECT_EQ(state, row.after) << row.name;
    EXPECT_EQ(pictureSuffix(state), row.picture) << row.name;
  }
  // Each of these keys flips its own flag and leaves the other alone: caps lock pressed in {true,
  // true} gives {false, true}. Close changes neither flag.
  struct Toggle {
    const char* type;
    KeyboardState before, after;
    K kind;
  } toggles[] = {
      {"CapsLock", {false, false}, {true, false}, K::capsLock}, {"CapsLock", {true, true}, {false, true}, K::capsLock},
      {"Shift", {false, false}, {false, true}, K::shift},       {"Shift", {true, false}, {true, true}, K::shift},
      {"Close", {true, true}, {true, true}, K::close},
  };
  for (const Toggle& t : toggles) {
    KeyboardState state = t.before;
    // These keys carry no character and code 0, so the type alone has to decide what the press
    // does.
    EXPECT_EQ(pressKey(state, Preferences{t.type, "", 0, {}, {}, 0, 0, 1, 1}).kind, t.kind) << t.type;
    EXPECT_EQ(state, t.after) << t.type;
  }
  // Checked directly because no character row ends with both flags on: caps lock with shift shows
  // the same picture as caps lock alone.
  EXPECT_EQ(pictureSuffix({false, true}), "_shift");
  EXPECT_EQ(pictureSuffix({true, true}), "_caps_shift");
}

// At 630 x 255 a key keeps its size and moves 20 right and 25 down: x 10 becomes 30 and y 20
// becomes 45. At twice that size the offset is scaled as well, so x is 2 * (10 + 20) = 60 and y is
// 2 * (20 + 25) = 90.
TEST(KeyLayout, AKeyboardOfTwiceTheLayoutDoublesEveryKey) {
  const Preferences key{"Keyboard", "a", 65, {}, {}, 10, 20, 40, 50};
  EXPECT_EQ(keyFrame(key, 1260, 510), (KeyFrame{60, 90, 80, 100}));
  EXPECT_EQ(keyFrame(key, 630, 255), (KeyFrame{30, 45, 40, 50}));
}

}  // namespace
}  // namespace oblanto
