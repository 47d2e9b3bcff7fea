/*
 * Checks how audio channel mappings are read from XML, built from a single output number and
 * written back. Inputs and outputs are listed apart in the element and matched by position, and
 * the resulting entries are then sorted by output. The order of entries therefore differs from the
 * order in the XML, which the tests compare through pairs().
 */
#include <gtest/gtest.h>

#include "decode_support.h"
#include "playlist/model/content/audio_channels_type.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {
namespace {

using testing::decodeOk;
using testing::outcome;

using Pairs = std::vector<std::pair<int, int>>;
Pairs pairs(const AudioChannelsType& mapping) {
  Pairs result;
  for (const auto& c : mapping.channel) result.emplace_back(c.input, c.output);
  return result;
}

TEST(AudioChannelsType, OutputsAssignedByPositionThenSorted) {
  struct Row {
    const char* xml;
    Pairs expected;
  };
  // In the first row inputs 0, 1, 2 meet outputs 5, 3, 4 and come out sorted as 3, 4, 5. An input
  // without an output gets -1 and so sorts first, a surplus output is dropped, and an output
  // attribute on the channel itself is ignored. One empty channel empties the whole list.
  const Row rows[] = {
      {R"(<a><channel input="0"/><channel input="1"/><channel input="2"/><outputs>5</outputs><outputs>3</outputs><outputs>4</outputs></a>)",
       {{1, 3}, {2, 4}, {0, 5}}},
      {R"(<a><channel input="0"/><channel input="1"/><channel input="2"/><outputs>5</outputs><outputs>3</outputs></a>)",
       {{2, -1}, {1, 3}, {0, 5}}},
      {R"(<a><channel input="0" output="7"/></a>)", {{0, -1}}},
      {R"(<a><channel><input>x</input></channel><outputs>1</outputs><outputs>9</outputs></a>)", {{-1, 1}}},
      {R"(<a><channel input="1"/><outputs>one</outputs></a>)", {{1, -1}}},
      {R"(<a><channel input="1"/><channel/><outputs>2</outputs></a>)", {}},
      {R"(<a>3</a>)", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(pairs(decodeOk<AudioChannelsType>(row.xml)), row.expected) << row.xml;
  EXPECT_EQ(outcome(decodeXml<AudioChannelsType>("<a/>")), "emptyContentTag");
  EXPECT_EQ(outcome(decodeXml<AudioChannelType>("<channel/>")), "emptyContentTag");
}

TEST(AudioChannelsType, FromOneChannelNumber) {
  const auto mapping = AudioChannelsType::firstOutput(2);
  ASSERT_TRUE(mapping);
  ASSERT_EQ(mapping->channel.size(), 64u);
  EXPECT_EQ(mapping->channel.front(), (AudioChannelType{0, 2}));
  EXPECT_EQ(mapping->channel.back(), (AudioChannelType{63, 65}));
  EXPECT_TRUE(mapping->outputs.empty());
  // The 64 inputs take consecutive outputs, so the last one is the start plus 63. INT32_MAX - 63
  // is the largest start whose last output still fits 32 bits.
  EXPECT_TRUE(AudioChannelsType::firstOutput(INT32_MAX - 63));
  EXPECT_FALSE(AudioChannelsType::firstOutput(INT32_MAX - 62));
  EXPECT_FALSE(AudioChannelsType::firstOutput(INT64_MIN));
}

TEST(AudioChannelsType, WritesChannelsAndOutputs) {
  const auto mapping = decodeOk<AudioChannelsType>(R"(<a><channel input="0"/><channel input="1"/><outputs>3</outputs><outputs>2</outputs></a>)");
  // The first read gives 0 to 3 and 1 to 2, sorted as inputs 1, 0. Written in that order beside
  // the unchanged outputs 3, 2, input 1 now meets 3 and input 0 meets 2.
  const auto back = decodeOk<AudioChannelsType>(encodeXml(mapping, "audiochannel"));
  EXPECT_EQ(back.outputs, mapping.outputs);
  // Outputs are given by position again, so the sorted entries take the outputs in written order.
  EXPECT_EQ(pairs(back), (Pairs{{0, 2}, {1, 3}}));
}

}  // namespace
}  // namespace oblanto
