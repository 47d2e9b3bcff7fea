/*
 * Checks how the params of a playlist node decode, first in the plain form and then in the content
 * form with its extra flags. A builder joins attributes with child elements, by default a valid
 * position and time, so that each test varies only what it is about. The failure table fixes both
 * the error kind and whether a cloud report is sent, and these depend on the order in which the
 * keys are read. The last test builds a record in code and takes it through XML and back.
 */
#include <gtest/gtest.h>

#include "decode_support.h"
#include "playlist/model/content/content_params_type.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {
namespace {

using testing::decodeOk;
using testing::outcome;

const std::string kTime =
    R"(<time durationtype="absolute" childplayback="" duration="10" start="true" delay="0" loop="false"/>)";
const std::string kPosition = R"(<position type="relative" x="0" y="0" z="0" width="1" height="1"/>)";

// Children passed in replace both defaults, so a test that wants only one of them broken has to
// supply the other itself.
std::string params(const std::string& attributes, const std::string& children = kPosition + kTime) {
  return "<params " + attributes + ">" + children + "</params>";
}

TEST(ParamsType, DefaultsOfAMinimalNode) {
  const auto p = decodeOk<ParamsType>(params(R"(name="Slide 1")"));
  EXPECT_EQ(p.name, "Slide 1");
  EXPECT_TRUE(p.visible);
  EXPECT_FALSE(p.locked);
  EXPECT_EQ(p.syncid, "");
  EXPECT_EQ(p.comment, std::nullopt);
  EXPECT_EQ(p.rfid, std::nullopt);
  EXPECT_EQ(p.customerref, std::nullopt);
  EXPECT_EQ(p.time.duration, 10.0f);
  EXPECT_EQ(p.position.width, 1.0f);
}

TEST(ContentParamsType, DefaultsAndContainerFallback) {
  struct Row {
    std::string attributes;
    bool visible, reappear, draggable;
    std::optional<std::string> containerid;
  };
  // The flags differ in their defaults: visible and reappear start true, draggable starts false.
  // Boolean text may also be "YES". The target id stands in for the container id only when there
  // is none: with T and C both given, the result is C.
  const Row rows[] = {
      {R"(name="c")", true, true, false, std::nullopt},
      {R"(name="c" visible="false" reappear="false" draggable="YES")", false, false, true, std::nullopt},
      {R"(name="c" targetid="T")", true, true, false, "T"},
      {R"(name="c" targetid="T" containerid="C")", true, true, false, "C"},
  };
  for (const auto& row : rows) {
    const auto p = decodeOk<ContentParamsType>(params(row.attributes));
    EXPECT_EQ(p.visible, row.visible) << row.attributes;
    EXPECT_EQ(p.reappear, row.reappear) << row.attributes;
    EXPECT_EQ(p.draggable, row.draggable) << row.attributes;
    EXPECT_EQ(p.containerid, row.containerid) << row.attributes;
    EXPECT_FALSE(p.closable);
    EXPECT_FALSE(p.isinput);
    EXPECT_FALSE(p.ishero);
  }
  // The target is not read at all while there is a container: one that is no text does not fail.
  const auto p = decodeOk<ContentParamsType>(
      params(R"(name="c" containerid="C")", "<targetid><x/></targetid>" + kPosition + kTime));
  EXPECT_EQ(p.containerid, "C");
}

TEST(ParamsType, FailuresAndThePositionReport) {
  // The reported column says whether exactly one cloud report is expected for the row, or none.
  struct Row {
    std::string xml;
    std::string outcome;
    bool reported;
  };
  // A width of "inf" parses as a float in many readers, but here it must count as an invalid
  // position.
  const std::string badPosition = R"(<position type="relative" x="0" y="0" z="0" width="inf" height="1"/>)";
  const std::string badTime = R"(<time durationtype="absolute" childplayback="" duration="ten" start="true" delay="0" loop="false"/>)";
  // Any position defect gives invalidPosition, whether it is missing, empty or malformed, and it
  // comes before a bad time. With a closable of "2" and no name, the result is typeMismatch, so
  // closable is read before the name is missed. A customerref that is no text does not fail by
  // itself, as the position error after it still shows. An element with nothing in it gives
  // valueNotFound, not keyNotFound.
  const Row rows[] = {
      {params(R"(name="n")", kTime), "invalidPosition", true},
      {params(R"(name="n")", badPosition + kTime), "invalidPosition", true},
      {params(R"(name="n")", "<position/>" + kTime), "invalidPosition", true},
      {params(R"(name="n")", badPosition + badTime), "invalidPosition", true},
      {params(R"(name="n")", kPosition + badTime), "typeMismatch", false},
      {params(R"(name="n")", kPosition), "keyNotFound", false},
      {params(""), "keyNotFound", false},
      {params(R"(name="n" visible="perhaps")"), "typeMismatch", false},
      {params(R"(name="n" reappear="2")"), "typeMismatch", false},
      // A key before the position fails first, and the position is then never reported.
      {params(R"(name="n" visible="perhaps")", badPosition + kTime), "typeMismatch", false},
      {params(R"(closable="2")", badPosition + kTime), "typeMismatch", false},
      {params("", badPosition + kTime), "keyNotFound", false},
      {params(R"(name="n" customerref="r")", "<customerref><x/></customerref>" + badPosition + kTime),
       "invalidPosition", true},
      {"<params/>", "valueNotFound", false},
  };
  for (const auto& row : rows) {
    // A new collector for each row keeps reports of earlier rows out of the count.
    testing::CloudReports reports;
    EXPECT_EQ(outcome(decodeXml<ContentParamsType>(row.xml)), row.outcome) << row.xml;
    const auto seen = reports.reports();
    ASSERT_EQ(seen.size(), row.reported ? 1u : 0u) << row.xml;
    if (row.reported) {
      // Every reported row is named "n", and the name appears only in the message, while the
      // component name stays unset.
      EXPECT_EQ(seen[0].message, "component n has an invalid position");
      EXPECT_EQ(seen[0].level, LogLevel::alert);
      EXPECT_EQ(seen[0].componentName, std::nullopt);
      EXPECT_FALSE(seen[0].ignoreAtStart);
      EXPECT_FALSE(seen[0].ignoreWhileSleeping);
    }
  }
}

TEST(ContentParamsType, BuiltForSyntheticContent) {
  // The arguments leave draggable true and reappear false, the reverse of what decoding assumes
  // when they are absent.
  const ContentParamsType p("photo", TimeType::make("infinite", "", 20, true, 0, PlaybackType::loop, false),
                            PositionType{"relative", 0.1f, 0.1f, 0, 0.8f, 0.8f}, true, false);
  EXPECT_TRUE(p.visible);
  EXPECT_FALSE(p.locked);
  EXPECT_TRUE(p.draggable);
  EXPECT_FALSE(p.reappear);
  EXPECT_FALSE(p.closable);
  EXPECT_EQ(p.syncid, "");
  EXPECT_EQ(p.containerid, std::nullopt);
  // Because both flags differ from their decoding defaults, they survive only if the writer puts
  // them in the XML. Left out, they would read back as false and true.
  const auto back = decodeOk<ContentParamsType>(encodeXml(p, "params"));
  EXPECT_EQ(back.name, "photo");
  EXPECT_TRUE(back.draggable);
  EXPECT_FALSE(back.reappear);
  EXPECT_EQ(back.time, p.time);
  EXPECT_EQ(back.position, p.position);
}

}  // namespace
}  // namespace oblanto
