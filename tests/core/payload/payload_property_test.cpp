/*
 * Checks the properties that write their value to the payload store when assigned. Outside delta
 * mode an assignment writes even an unchanged value; inside it, only a value that differs from the
 * property's last one. The comparison is with the value the property holds and not with the
 * store's entry, so a test can overwrite the entry with mark() and see whether the next assignment
 * replaces it. The constructor's value is not written but is the first to be compared with.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/payload/payload_property.h"

namespace oblanto {
namespace {

using nlohmann::json;

// Marks the entry so that a later write of the same value is visible.
void mark(PayloadStore& store, const std::string& key) { store.write(key, "untouched"); }

TEST(PayloadProperty, TheFirstValueIsNotPublished) {
  PayloadStore store;
  PayloadProperty<bool> infobar("infobar", true, store);
  EXPECT_FALSE(store.snapshot().contains("infobar"));
  // The value equals the first one and is still written, because a new store is not in delta mode.
  infobar = true;
  EXPECT_EQ(store.snapshot()["infobar"], true);
}

TEST(PayloadProperty, DeltaModeWritesOnlyChangedValues) {
  struct Case {
    bool delta;
    bool changed;
    bool written;
  };
  // All four combinations; only an unchanged value in delta mode is held back.
  for (const auto& c : std::vector<Case>{{false, false, true}, {false, true, true}, {true, false, false}, {true, true, true}}) {
    PayloadStore store;
    PayloadProperty<std::string> onWebsiteError("onWebsiteError", "continue", store);
    store.setDeltaMode(c.delta);
    // mark() writes to the store directly, so it takes effect in delta mode too.
    mark(store, "onWebsiteError");
    onWebsiteError = c.changed ? "fallback" : "continue";
    const json expected = c.written ? json(onWebsiteError.value()) : json("untouched");
    EXPECT_EQ(store.snapshot()["onWebsiteError"], expected) << "delta " << c.delta << " changed " << c.changed;
  }
}

TEST(PayloadProperty, OptionalTextsCompareAbsenceToo) {
  PayloadStore store;
  PayloadProperty<std::optional<std::string>> proxy("hasCommandProxy", std::string("10.0.0.5"), store);
  store.setDeltaMode(true);
  proxy = std::nullopt;  // a value to no value: written as null
  ASSERT_TRUE(store.snapshot().contains("hasCommandProxy"));
  EXPECT_TRUE(store.snapshot()["hasCommandProxy"].is_null());
  mark(store, "hasCommandProxy");
  proxy = std::nullopt;  // no value to no value: nothing
  EXPECT_EQ(store.snapshot()["hasCommandProxy"], "untouched");
  // The property holds no value at this point, so any text is a change and is written.
  proxy = std::string("10.0.0.6");
  EXPECT_EQ(store.snapshot()["hasCommandProxy"], "10.0.0.6");
}

TEST(PayloadProperty, NumbersCompareByValueAndNaNIsAlwaysWritten) {
  PayloadStore store;
  store.setDeltaMode(true);
  PayloadProperty<double> menu("menu_size", 1.0, store);
  PayloadProperty<std::optional<double>> level("level", std::nullopt, store);
  // NaN is not equal even to itself, so assigning NaN over NaN below counts as a change, while 1.0
  // over 1.0 and nothing over nothing do not.
  PayloadProperty<float> cpu("cpu", std::nanf(""), store);
  menu = 1.0;
  level = std::nullopt;
  EXPECT_FALSE(store.snapshot().contains("menu_size"));
  EXPECT_FALSE(store.snapshot().contains("level"));
  cpu = std::nanf("");
  EXPECT_TRUE(store.snapshot().contains("cpu"));
  level = 2.5;
  EXPECT_EQ(store.snapshot()["level"], 2.5);
}

TEST(PayloadPropertyDictionary, MergesWholeOutsideDeltaAndOnlyChangesInside) {
  PayloadStore store;
  // It starts empty, so both keys of the first assignment are new.
  PayloadPropertyDictionary displays(json::object(), store);
  displays.assign({{"display_0_width", 1920}, {"display_0_height", 1080}});
  EXPECT_EQ(store.snapshot()["display_0_width"], 1920);
  store.setDeltaMode(true);
  mark(store, "display_0_width");
  mark(store, "display_0_height");
  displays.assign({{"display_0_width", 1920}, {"display_0_height", 1080}});
  EXPECT_EQ(store.snapshot()["display_0_width"], "untouched");
  // Entries are compared one by one: the height goes from 1080 to 1200 and is written, while the
  // equal width keeps its marker.
  displays.assign({{"display_0_width", 1920}, {"display_0_height", 1200}});
  EXPECT_EQ(store.snapshot()["display_0_width"], "untouched");
  EXPECT_EQ(store.snapshot()["display_0_height"], 1200);
}

// Mode × old × new for the dictionary: what reaches the payload. A key the new dictionary lacks is
// written as "" in both modes, so a vanished disk or interface does not stay on the server.
TEST(PayloadPropertyDictionary, WritesChangesAndMarksVanishedKeysInBothModes) {
  struct Case {
    const char* name;
    bool delta;
    json old, next;
    json expected;  // the entries written by the assignment ("untouched": not written)
  };
  // A braced list of pairs that each begin with a string becomes a JSON object; the {1, 2} of the
  // nested case becomes an array.
  const json a1b2 = {{"a", 1}, {"b", 2}};
  const std::vector<Case> cases = {
      {"full, same", false, a1b2, a1b2, {{"a", 1}, {"b", 2}}},
      {"full, one changed", false, a1b2, {{"a", 1}, {"b", 3}}, {{"a", 1}, {"b", 3}}},
      {"full, one vanished", false, a1b2, {{"a", 1}}, {{"a", 1}, {"b", ""}}},
      {"full, all vanished", false, a1b2, json::object(), {{"a", ""}, {"b", ""}}},
      {"delta, same", true, a1b2, a1b2, {{"a", "untouched"}, {"b", "untouched"}}},
      {"delta, one changed", true, a1b2, {{"a", 1}, {"b", 3}}, {{"a", "untouched"}, {"b", 3}}},
      {"delta, one added", true, a1b2, {{"a", 1}, {"b", 2}, {"c", 4}}, {{"a", "untouched"}, {"b", "untouched"}, {"c", 4}}},
      {"delta, one vanished", true, a1b2, {{"b", 2}}, {{"a", ""}, {"b", "untouched"}}},
      {"delta, nested value changed", true, {{"a", {1, 2}}}, {{"a", {1, 3}}}, {{"a", {1, 3}}}},
  };
  for (const auto& c : cases) {
    PayloadStore store;
    PayloadPropertyDictionary dictionary(json::object(), store);
    // The old values are assigned before the mode is set, so the dictionary holds them for
    // comparison in both modes.
    dictionary.assign(c.old);
    store.setDeltaMode(c.delta);
    // Keys that are new, like c in "delta, one added", are marked as well, so that every expected
    // key exists in the payload. The lookup below relies on this, since operator[] on a const json
    // must not be given a missing key.
    for (const auto& [key, value] : c.expected.items()) mark(store, key);
    dictionary.assign(c.next);
    const json payload = store.snapshot();
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(payload[key], value) << c.name << ": " << key;
  }
}

}  // namespace
}  // namespace oblanto
