/*
 * Checks how brace tags are filled from JSON, with and without HTML escaping, and what comes back
 * when a template is malformed.
 */
#include <gtest/gtest.h>

#include "components/model/templated_text.h"

namespace oblanto {
namespace {

TEST(TemplatedText, RendersEscapesAndFallsBack) {
  const nlohmann::json data = {{"name", "A&B"}, {"n", 3}, {"player", {{"city", "Bern"}}}};
  const std::pair<const char*, const char*> cases[] = {
      {"Hello {{name}}", "Hello A&amp;B"},
      {"Hello {{{name}}}", "Hello A&B"},
      {"{{player.city}} {{n}}", "Bern 3"},
      {"[{{missing}}]", "[]"},
      {"no tags", "no tags"},
      {"broken {{name", "broken {{name"},  // an unclosed tag shows the raw text
  };
  // Streaming raw names the failing template, since every row shares this line.
  for (const auto& [raw, expected] : cases) EXPECT_EQ(renderTemplatedText(raw, data), expected) << raw;
  // Here the malformed template yields no value, whereas the table expects its text back.
  EXPECT_FALSE(renderTemplate("broken {{name", data).has_value());
  EXPECT_EQ(renderTemplatedText("{{x}}", nlohmann::json::array()), "");  // data that is no map is empty
  // Double braces keep the ampersand here, unlike the table's first row.
  EXPECT_EQ(renderTemplatedTextUnescaped("?a={{name}}&b={{{name}}}", data), "?a=A&B&b=A&B");
  EXPECT_EQ(renderTemplatedTextUnescaped("broken {{name", data), "broken {{name");
}

}  // namespace
}  // namespace oblanto
