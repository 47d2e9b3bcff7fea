/*
 * Checks how JSON is read into typed free-form values and which of them survive being written
 * back. One test looks at single decoded values, the other sends a whole document through decode
 * and encode and compares the JSON that comes out.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tasks/model/free_form_value.h"

namespace oblanto {
namespace {

using nlohmann::json;

TEST(FreeFormValue, ReadingPicksTheFirstKindThatFits) {
  const json doc = json::parse(R"({
    "one": 1, "zero": 0, "yes": true, "textTrue": "true", "half": 2.5, "whole": 1.0,
    "huge": 123456789012345678901234567890, "nothing": null, "CamelCase": "x",
    "list": [1, null, 2], "nested": [[1], [2]], "mixed": [1, 2.5], "emptyList": [], "emptyObject": {},
    "objects": [{"a": 1}, {}], "strings": ["a", "b"]
  })");
  const FreeFormObject object = decodeFreeFormObject(doc);
  EXPECT_EQ(object.at("one"), FreeFormValue{std::int64_t{1}});
  EXPECT_EQ(object.at("zero"), FreeFormValue{std::int64_t{0}});
  EXPECT_EQ(object.at("yes"), FreeFormValue{true});
  EXPECT_EQ(object.at("textTrue"), FreeFormValue{std::string("true")});
  EXPECT_EQ(object.at("half"), FreeFormValue{2.5});
  EXPECT_EQ(object.at("whole"), FreeFormValue{1.0});
  // The 30-digit number does not fit 64 bits; the JSON parser keeps such an integer as a double,
  // so the test checks its kind and not its digits.
  EXPECT_TRUE(std::holds_alternative<double>(object.at("huge").value));
  EXPECT_FALSE(object.contains("nothing"));
  EXPECT_TRUE(object.contains("CamelCase"));
  // The null element is dropped, so three elements become two. The outer parentheses keep the
  // macro from splitting its argument at the comma inside the braces.
  EXPECT_EQ(object.at("list"), (FreeFormValue{FreeFormArray{std::int64_t{1}, std::int64_t{2}}}));
  EXPECT_EQ(std::get<FreeFormArray>(object.at("nested").value).size(), 2u);
  EXPECT_EQ(object.at("emptyObject"), FreeFormValue{FreeFormObject{}});
}

TEST(FreeFormValue, WritingDropsWhatCannotBeWrittenBack) {
  const json doc = json::parse(R"({
    "list": [1, null, 2], "nested": [[1], [2]], "mixed": [1, 2.5], "emptyList": [], "emptyObject": {},
    "objects": [{"a": 1}, {}], "strings": ["a", "b"], "deep": {"inner": {"x": false}}, "n": null
  })");
  const json written = encodeFreeFormObject(decodeFreeFormObject(doc));
  // Gone are the array of arrays, the array mixing 1 with 2.5, the top-level empty object and the
  // null. The empty list stays, and so does the empty object inside an array.
  const json expected = json::parse(R"({
    "list": [1, 2], "emptyList": [], "objects": [{"a": 1}, {}], "strings": ["a", "b"],
    "deep": {"inner": {"x": false}}
  })");
  EXPECT_EQ(written, expected);
  EXPECT_EQ(encodeFreeFormObject({}), json::object());
}

}  // namespace
}  // namespace oblanto
