/*
 * Pins how a DataType record comes out of XML, which bad input it tolerates and which fails the
 * whole decode, and what encodeXml writes. The tests feed small snippets through decodeOk, which
 * reports a failure and throws if decoding fails, or through decodeXml with outcome where a
 * failure is expected. Fields such as controls and pagecontrollermode are worked out from several
 * attributes, so they are checked together in one table. No state is shared between tests, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "decode_support.h"
#include "playlist/model/content/data_type.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {
namespace {

using testing::decodeOk;
using testing::outcome;

// The argument begins inside the start tag, so it must bring its own ">" after the attributes, as
// in type="audio"><audiochannel>3</audiochannel>.
DataType data(const std::string& inner) { return decodeOk<DataType>("<data " + inner + "</data>"); }

TEST(DataType, UnknownKindsBecomeShapes) {
  // A wrong case, a missing type and a type holding an element instead of text all fall back to
  // shape without failing the decode.
  for (const char* xml : {R"(<data type="Video"/>)", R"(<data url="x"/>)", R"(<data><type><a/></type></data>)"})
    EXPECT_EQ(decodeOk<DataType>(xml).type, ComponentType::shape) << xml;
  // Spaces around the text are ignored, though case is not.
  EXPECT_EQ(decodeOk<DataType>(R"(<data><type> video </type></data>)").type, ComponentType::video);
}

TEST(DataType, DerivedFields) {
  struct Row {
    std::string attributes;
    bool controls;
    DynamicMediaSource source;
    bool pagecontroller;
    PageControllerMode mode;
  };
  using S = DynamicMediaSource;
  using M = PageControllerMode;
  // Without a controls attribute, dynamic gives true and video false. An empty media_folder does
  // not count, so with a feed the source is url, not multi. An app alone stays noSource, and an
  // explicit dynamicmediasource beats what folder and feed would give. A true pagecontroller
  // without a mode gives dots, while a given mode stands even when pagecontroller is false.
  const Row rows[] = {
      {R"(type="dynamic")", true, S::noSource, false, M::none},
      {R"(type="video")", false, S::noSource, false, M::none},
      {R"(type="dynamic" controls="false")", false, S::noSource, false, M::none},
      {R"(type="video" controls="YES")", true, S::noSource, false, M::none},
      {R"(type="dynamic" media_folder="" media_feed="http://f")", true, S::url, false, M::none},
      {R"(type="dynamic" media_folder="a")", true, S::folder, false, M::none},
      {R"(type="dynamic" media_folder="a" media_feed="b" media_app="c")", true, S::multi, false, M::none},
      {R"(type="dynamic" media_app="c")", true, S::noSource, false, M::none},
      {R"(type="dynamic" dynamicmediasource="app" media_folder="a" media_feed="b")", true, S::app, false, M::none},
      {R"(type="dynamic" pagecontroller="true")", true, S::noSource, true, M::dots},
      {R"(type="dynamic" pagecontroller="false" pagecontrollermode="menu")", true, S::noSource, false, M::menu},
      {R"(type="dynamic" pagecontroller="1" pagecontrollermode="none")", true, S::noSource, true, M::none},
  };
  for (const auto& row : rows) {
    const auto d = decodeOk<DataType>("<data " + row.attributes + "/>");
    EXPECT_EQ(d.controls, row.controls) << row.attributes;
    EXPECT_EQ(d.dynamicmediasource, row.source) << row.attributes;
    EXPECT_EQ(d.pagecontroller, row.pagecontroller) << row.attributes;
    EXPECT_EQ(d.pagecontrollermode, row.mode) << row.attributes;
  }
}

TEST(DataType, AudioChannelRecordOrNumber) {
  const auto fromText = data(R"(type="audio"><audiochannel>3</audiochannel>)");
  ASSERT_TRUE(fromText.audiochannel());
  // Stops the test before channel[0] is read from a list that might be empty.
  ASSERT_EQ(fromText.audiochannel()->channel.size(), 64u);
  EXPECT_EQ(fromText.audiochannel()->channel[0], (AudioChannelType{0, 3}));
  const auto fromAttribute = decodeOk<DataType>(R"(<data type="audio" audiochannel="3"/>)");
  EXPECT_EQ(fromAttribute.audiochannel(), fromText.audiochannel());
  // The expected pair {4, 1} joins the input attribute of channel with the text of outputs, which
  // is its sibling, not its child.
  const auto record = data(R"(type="audio"><audiochannel><channel input="4"/><outputs>1</outputs></audiochannel>)");
  EXPECT_EQ(record.audiochannel()->channel, (std::vector<AudioChannelType>{{4, 1}}));
  // Neither a record with channels nor a whole number: the record read first is kept, nothing fails.
  const auto word = data(R"(type="audio"><audiochannel>left</audiochannel>)");
  ASSERT_TRUE(word.audiochannel());
  EXPECT_TRUE(word.audiochannel()->channel.empty());
  // As an attribute the same word gives no value, unlike the child element above, which leaves an
  // empty record.
  EXPECT_EQ(decodeOk<DataType>(R"(<data type="audio" audiochannel="left"/>)").audiochannel(), std::nullopt);
  // This number fits a 32-bit int but lies only 47 below the maximum 2147483647, fewer than the 64
  // entries a number expands to.
  EXPECT_EQ(decodeOk<DataType>(R"(<data type="audio" audiochannel="2147483600"/>)").audiochannel(), std::nullopt);
  EXPECT_EQ(decodeOk<DataType>(R"(<data type="audio"/>)").audiochannel(), std::nullopt);
}

TEST(DataType, ColumnsIconAndSliderIcon) {
  EXPECT_EQ(decodeOk<DataType>(R"(<data type="listview"/>)").columns(), std::nullopt);
  // "Name" with a capital matches no column value, so that column is dropped and the list is
  // present but empty, which differs from the nullopt of absent columns.
  EXPECT_EQ(data(R"(type="listview"><columns><column title="A">Name</column></columns>)").columns(),
            std::vector<Column>{});
  // The second, empty columns element does not wipe out the list read from the first.
  EXPECT_EQ(data(R"(type="listview"><columns><column title="A">index</column></columns><columns/>)").columns(),
            (std::vector<Column>{{"A", ColumnValue::index}}));
  EXPECT_EQ(outcome(decodeXml<DataType>(R"(<data type="listview" columns="name"/>)")), "typeMismatch");

  // The field is filled from the key icon, so an input attribute named sliderIcon has no effect.
  const auto sliderOnly = decodeOk<DataType>(R"(<data type="slider" sliderIcon="brightness"/>)");
  EXPECT_EQ(sliderOnly.sliderIcon, std::nullopt);
  const auto childIcon = data(R"(type="slider"><icon>volume</icon>)");
  EXPECT_EQ(childIcon.sliderIcon, SliderIcon::volume);
  EXPECT_EQ(childIcon.icon(), (IconType{"", "", "", false}));  // the same node read as a record
  // An unreadable visible costs just the icon here, whereas in a headline it fails the whole
  // record, as the next test shows.
  const auto badIcon = data(R"(type="iconview"><icon visible="perhaps"/>)");
  EXPECT_EQ(badIcon.icon(), std::nullopt);
  EXPECT_EQ(decodeOk<DataType>(R"(<data type="slider" displayType="Percentage"/>)").displayType, std::nullopt);
}

TEST(DataType, MalformedValuesFailTheRecord) {
  // Each snippet has one bad value in a field that does not tolerate it. The last one is wholly
  // empty and fails, while an element with just a url decodes as a shape.
  const char* failing[] = {
      R"(<data type="video" volume="loud"/>)",
      R"(<data type="dynamic" dynamicmediasource="web"/>)",
      R"(<data type="dynamic" pagecontrollermode="Dots"/>)",
      R"(<data type="camera" action="shoot"/>)",
      R"(<data type="slider" direction="up"/>)",
      R"(<data type="text"><font weight="bold"/></data>)",
      R"(<data type="text"><align horizontal="left"/></data>)",
      R"(<data type="iconview"><datasource type="Remote"/></data>)",
      R"(<data type="iconview"><iconlabel shown="no"/></data>)",
      R"(<data type="menubar"><headline visible="often"/></data>)",
      R"(<data type="ticker"><animation speed="fast"/></data>)",
      R"(<data type="dynamic"><transition direction="diagonal"/></data>)",
      R"(<data type="document" media_pages="1.5"/>)",
      R"(<data/>)",
  };
  // Any failure kind passes, so a change from one kind to another goes unnoticed here.
  for (const char* xml : failing) EXPECT_NE(outcome(decodeXml<DataType>(xml)), "ok") << xml;
  // Elements that hold nothing are no value.
  const auto empties = decodeOk<DataType>(R"(<data type="iconview"><iconlabel/><datasource/><font/></data>)");
  EXPECT_EQ(empties.iconlabel, std::nullopt);
  EXPECT_EQ(empties.datasource(), std::nullopt);
  EXPECT_EQ(empties.font(), std::nullopt);
}

TEST(DataType, SyntheticRecordAndWriting) {
  const DataType d(ComponentType::video, true, 0.4f);
  EXPECT_EQ(d.type, ComponentType::video);
  EXPECT_EQ(d.startpaused, true);
  EXPECT_EQ(d.volume(), 0.4f);
  EXPECT_FALSE(d.controls);
  EXPECT_FALSE(d.pagecontroller);
  EXPECT_EQ(d.pagecontrollermode, PageControllerMode::none);
  // A record built in code has no source at all, while a decoded video holds noSource.
  EXPECT_EQ(d.dynamicmediasource, std::nullopt);

  const auto slider = decodeOk<DataType>(R"(<data type="slider" icon="headset" password="pw" username="u"/>)");
  const auto xml = encodeXml(slider, "data");
  // The value read from icon is written under the field's own name, sliderIcon.
  EXPECT_NE(xml.find("<sliderIcon>headset</sliderIcon>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<username>u</username>"), std::string::npos);
  // Searches for the value, not the element name: "password" does not contain "pw".
  EXPECT_EQ(xml.find("pw"), std::string::npos) << "the password must never be written out";
  // Derived values are written out even though the input never gave them.
  EXPECT_NE(xml.find("<controls>false</controls>"), std::string::npos);
  EXPECT_NE(xml.find("<pagecontrollermode>none</pagecontrollermode>"), std::string::npos);
}

}  // namespace
}  // namespace oblanto
