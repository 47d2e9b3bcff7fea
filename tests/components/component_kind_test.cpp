/*
 * Checks how the kind of a component is settled from its content record. applyKindCorrections()
 * rewrites the stored kind according to the metadata, and selectedKind() then reads it, unless
 * hand-over data names another.
 */
#include <gtest/gtest.h>

#include "components/model/component_kind.h"

namespace oblanto {
namespace {


// Builds a record with just a kind and metadata, added in the order given.
ContentType content(ComponentType kind, std::vector<std::pair<std::string, std::string>> meta) {
  ContentType c;
  c.data = std::make_shared<DataType>();
  c.data->type = kind;
  for (auto& [name, value] : meta) {
    MetaType m;
    m.name = name;
    m.value = value;
    c.editMetadata().push_back(m);
  }
  return c;
}

TEST(ComponentKind, MetadataCorrections) {
  struct Case {
    ComponentType kind;
    std::vector<std::pair<std::string, std::string>> meta;
    ComponentType expected;
  };
  // The widget names weather and clock match in any of the cases tried, slider only in lower case.
  // An entry such as playlist counts by its name even with an empty value, and it wins over
  // adManager.
  const Case cases[] = {
      {ComponentType::text, {{"widget", "Weather"}}, ComponentType::weather},
      {ComponentType::text, {{"widget", "CLOCK"}}, ComponentType::clock},
      {ComponentType::text, {{"widget", "slider"}}, ComponentType::slider},
      {ComponentType::text, {{"widget", "Slider"}}, ComponentType::text},
      {ComponentType::image, {{"playlist", ""}, {"adManager", ""}}, ComponentType::playlist},
      {ComponentType::image, {{"other", ""}, {"adManager", ""}}, ComponentType::admanager},
      {ComponentType::image, {}, ComponentType::image},
  };
  for (const auto& c : cases) {
    auto record = content(c.kind, c.meta);
    applyKindCorrections(record);
    EXPECT_EQ(record.data->type, c.expected);
    // Without hand-over data the selected kind is the corrected one.
    EXPECT_EQ(selectedKind(record), c.expected);
  }
}

TEST(ComponentKind, HandOverTypeWins) {
  auto record = content(ComponentType::video, {});
  record.setFlingoData(FlingoData{});
  // Only the hand-over data says image; the record's own kind stays video.
  record.editFlingoData()->type = ComponentType::image;
  EXPECT_EQ(selectedKind(record), ComponentType::image);
}

}  // namespace
}  // namespace oblanto
