#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "decode_support.h"
#include "playlist/model/content/content_params_type.h"
#include "playlist/model/content/content_type.h"
#include "playlist/model/content/time_type.h"

namespace oblanto {
namespace {

using testing::decodeOk;
using testing::outcome;

// The same time record written in the forms a file may use: the record reads alike whatever the
// order of the names, names it does not know or that differ in case, child elements, repeated
// children or attributes (the first counts), a name given both ways (the attribute wins) and a
// tolerant key that does not read.
TEST(RecordFields, TheHotRecordsReadEveryFormOfTheirKeysAlike) {
  const char* const forms[] = {
      R"(<time durationtype="absolute" childplayback="x" duration="5" start="true" delay="0.5" loop="false" leading="true" calculated="12.5"/>)",
      R"(<time calculated="12.5" leading="true" loop="false" delay="0.5" start="true" duration="5" childplayback="x" durationtype="absolute"/>)",
      R"(<time Duration="9" mode="loop" durationtype="absolute" x="1" childplayback="x" duration="5" start="true" delay="0.5" loop="false" leading="true" calculated="12.5"><other/></time>)",
      R"(<time><durationtype>absolute</durationtype><childplayback>x</childplayback><duration>5</duration><start>true</start><delay>0.5</delay><loop>false</loop><leading>true</leading><calculated>12.5</calculated></time>)",
      R"(<time durationtype="absolute" childplayback="x" start="true" loop="false"><duration>5</duration><duration>7</duration><delay> 0.5 </delay><leading>true</leading><calculated>12.5</calculated><delay>3</delay></time>)",
      R"(<time durationtype="absolute" childplayback="x" duration="5" start="true" delay="0.5" loop="false" leading="true" calculated="12.5"><duration>8</duration><loop>true</loop><start>false</start></time>)",
      R"(<time durationtype="absolute" childplayback="x" duration="5" duration="9" start="true" delay="0.5" delay="x" loop="false" leading="true" calculated="12.5"/>)",
      R"(<time DurationType="infinite" durationtype="absolute" childplayback="x" DELAY="x" duration="5" start="true" delay="0.5" loop="false" leading="true" calculated="12.5" random="perhaps"/>)",
      // Once the order above is known, names that begin like the key that came next there, or go on after it.
      R"(<time durationtyp="infinite" durationtype="absolute" childplaybac="y" childplayback="x" durationtypes="infinite" duratio="7" duration="5" start="true" starts="false" delay="0.5" loop="false" leading="true" calculated="12.5"/>)",
  };
  const auto expected = decodeOk<TimeType>(forms[0]);
  EXPECT_EQ(expected.duration, 5.0f);
  EXPECT_EQ(expected.delay, 0.5f);
  EXPECT_TRUE(expected.leading);
  EXPECT_EQ(expected.calculated, "12.5");
  EXPECT_EQ(expected.mode, PlaybackType::next);
  for (const char* form : forms) EXPECT_EQ(decodeOk<TimeType>(form), expected) << form;
}

// The kind and description of a decode's failure.
template <typename T>
std::pair<std::string, std::string> failureOf(const std::string& xml) {
  const auto decoded = decodeXml<T>(xml);
  return {outcome(decoded), decoded.description()};
}

// The first failure is that of the first key in the record's reading order, wherever the keys sit
// in the file.
TEST(RecordFields, TheFirstFailureFollowsTheRecordsOrderNotTheFiles) {
  struct Row {
    std::pair<std::string, std::string> (*decode)(const std::string&);
    const char* xml;
    const char* kind;
    const char* named;
  };
  const Row rows[] = {
      {failureOf<TimeType>,
       R"(<time delay="later" duration="long" durationtype="absolute" childplayback="" start="true" loop="false"/>)",
       "typeMismatch", "time@duration"},
      {failureOf<TimeType>,
       R"(<time loop="false" delay="later" start="true" childplayback="" durationtype="absolute"/>)", "keyNotFound",
       "\"duration\""},
      {failureOf<DataType>, R"(<data speed="fast" volume="loud" type="video"/>)", "typeMismatch", "data@volume"},
      {failureOf<DataType>,
       R"(<data type="video"><cutbeginning>soon</cutbeginning><startpaused>perhaps</startpaused></data>)",
       "typeMismatch", "data/startpaused"},
      // A value met in the walk against a record read after it: the earlier key in the record wins.
      {failureOf<DataType>, R"(<data type="text"><font size="huge"/><speed>fast</speed></data>)", "typeMismatch",
       "data/font@size"},
      {failureOf<DataType>, R"(<data type="text"><font size="huge"/><volume>loud</volume></data>)", "typeMismatch",
       "data/volume"},
      {failureOf<DataType>, R"(<data type="text" columns="x"><padding>wide</padding></data>)", "typeMismatch",
       "data@columns"},
      {failureOf<ContentType>, R"(<content><params name="p" visible="perhaps"/><data type="text"/></content>)",
       "keyNotFound", "\"id\""},
      {failureOf<ContentParamsType>,
       R"(<params locked="perhaps"><time durationtype="absolute" childplayback="" duration="x" start="true" delay="0" loop="false"/></params>)",
       "keyNotFound", "\"name\""},
  };
  for (const auto& row : rows) {
    const auto [kind, description] = row.decode(row.xml);
    EXPECT_EQ(kind, row.kind) << row.xml;
    EXPECT_NE(description.find(row.named), std::string::npos) << description;
  }
}

}  // namespace
}  // namespace oblanto
