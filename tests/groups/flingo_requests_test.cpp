/*
 * Checks the pure functions behind a hand-over from both ends: choosing the target address,
 * container and path, filling in the request's JSON, and turning the peer's answer back into an
 * item. No peer, socket or event loop takes part, so each test feeds values in and compares what
 * comes out. Most tests walk a local table of cases and stream the case's name, text or flags into
 * the failure message. The answer tests share one builder, which starts from a complete answer and
 * changes single keys, so a case differs from a good answer only in what it names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/encoding.h"
#include "groups/drawing/model/flingo_requests.h"

namespace oblanto {
namespace {

using nlohmann::json;

TEST(FlingoRequests, RegionAddressesFallBackToTheSelectionThenTheTop) {
  // Positional: the values fill the fields in their declared order, so a field added or moved in
  // RegionAddresses shifts these addresses to other regions without a compile error.
  const RegionAddresses regions{"", "10.0.0.1", "", "10.0.0.3", "10.0.0.4", "10.0.0.5", ""};
  RegionAddresses selected = regions;
  selected.selected = "10.0.0.9";
  struct Case {
    ScreenRegion region;
    // A reference, so both address sets must outlive the table; they are locals declared before
    // it.
    const RegionAddresses& addresses;
    std::string expected;
  } cases[] = {
      {ScreenRegion::Top, regions, "10.0.0.1"},
      {ScreenRegion::TopLeft, regions, "10.0.0.1"},  // empty: the top one
      {ScreenRegion::TopRight, regions, "10.0.0.3"},
      {ScreenRegion::Bottom, regions, "10.0.0.4"},
      {ScreenRegion::Left, regions, "10.0.0.5"},
      {ScreenRegion::Right, regions, ""},  // no fallback below or beside
      {ScreenRegion::Right, selected, "10.0.0.9"},
      {ScreenRegion::Left, selected, "10.0.0.9"},
  };
  for (const auto& c : cases) EXPECT_EQ(ipForRegion(c.region, c.addresses), c.expected) << caseName(c.region);
  EXPECT_EQ(ipForRegion(ScreenRegion::TopLeft, RegionAddresses{}), "");
}

TEST(FlingoRequests, ContainerIsTheChosenOneOnlyForTheSelectedScreen) {
  struct Case {
    ScreenRegion region;
    std::string address;
    std::optional<std::string> selectedIp;
    std::string container;
    std::string expected;
  } cases[] = {
      {ScreenRegion::Top, "10.0.0.2", "10.0.0.2", "C1", "C1"},
      {ScreenRegion::Left, "10.0.0.2", "10.0.0.2", "C1", "C1"},
      {ScreenRegion::Left, "10.0.0.2", "10.0.0.2", "", "left"},
      {ScreenRegion::TopRight, "10.0.0.2", "10.0.0.3", "C1", "topright"},  // another screen
      {ScreenRegion::TopLeft, "10.0.0.2", std::nullopt, "C1", "topleft"},
      {ScreenRegion::Bottom, "10.0.0.2", std::nullopt, "", "bottom"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(containerFor(c.region, c.address, c.selectedIp, c.container), c.expected) << c.expected;
}

TEST(FlingoRequests, CommonKeysAndTheirPath) {
  json touchpad{{"url", "u"}};
  // Completes the object in place and leaves "url" as it was. The first flag adds both "add" and
  // "infinite"; the second is written out as "finished".
  completeHandOver(touchpad, FlingoType::image, "top", true, false);
  EXPECT_EQ(touchpad, (json{{"url", "u"},
                            {"container", "top"},
                            {"type", "image"},
                            {"add", true},
                            {"infinite", true},
                            {"finished", false}}));
  // With the first flag off, "add" and "infinite" are absent rather than false. The comparison is
  // of whole objects, so a surplus key would fail it.
  json plain = json::object();
  completeHandOver(plain, FlingoType::line, "C", false, true);
  EXPECT_EQ(plain, (json{{"container", "C"}, {"type", "line"}, {"finished", true}}));

  // Only an unfinished hand-over over a ready connection takes tcp; a finished one goes by http
  // even when the connection is ready.
  struct Case {
    bool ready, finished;
    FlingoPath path;
  } cases[] = {{true, false, FlingoPath::tcp},
               {true, true, FlingoPath::http},
               {false, false, FlingoPath::http},
               {false, true, FlingoPath::http}};
  for (const auto& c : cases) EXPECT_EQ(pathFor(c.ready, c.finished), c.path) << c.ready << c.finished;
}

TEST(FlingoRequests, NumberTextsAreShortestWithAFraction) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{1, "1.0"},
               {0.25, "0.25"},
               {1e-05, "1e-05"},
               {0, "0.0"},
               {-2, "-2.0"},
               {0.1, "0.1"},
               {1.0 / 3, "0.3333333333333333"},
               {1e16, "1e+16"}};
  // A number written without a point or an exponent gets ".0", so 1 becomes "1.0", while 1e16
  // stays "1e+16" with no fraction added.
  for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text);
}

TEST(FlingoRequests, ALineCarriesItsFrameInFractionsOfTheCanvas) {
  Line line;
  line.id = "DRAW-1";
  line.relativePoints = {{0, 0}, {0.5, 1}};
  line.color = HexColor{255, 0xeb, 0x5b, 0x49};
  line.lineWidth = 0.0075;
  line.mode = LineMode::arrow;
  line.frame = DrawingRect{100, 55, 70, 10};
  line.mirror = DrawingMirror{0, 1};
  // The frame is divided by the canvas of 200 by 100: 100/200, 55/100, 70/200 and 10/100 give
  // 0.5/0.55/0.35/0.1. The mirror travels as texts, but the points and the width as JSON numbers,
  // and the colour text leaves out the leading 255.
  const json object = lineHandOver(line, 200, 100);
  EXPECT_EQ(object["position"], "0.5/0.55/0.35/0.1");
  EXPECT_EQ(object["mirror"], (json{{"x", "0.0"}, {"y", "1.0"}}));
  EXPECT_EQ(object["id"], "DRAW-1");
  EXPECT_EQ(object["data"], (json{{"points", json::array({{{"x", 0.0}, {"y", 0.0}}, {{"x", 0.5}, {"y", 1.0}}})},
                                  {"color", "#eb5b49"},
                                  {"width", 0.0075},
                                  {"mode", "arrow"}}));
  // A line without a frame still sends a position, made of four zeros.
  line.frame.reset();
  EXPECT_EQ(lineHandOver(line, 200, 100)["position"], "0.0/0.0/0.0/0.0");
}

TEST(FlingoRequests, TheMirrorControlKeepsThePositionsSize) {
  FlingoComponentsModel item("ID", std::nullopt, std::nullopt, std::nullopt, FlingoType::image, 0.1, 0.2, 0.3, 0.4);
  item.mirrorWidth = 1;
  item.mirrorHeight = 0;
  EXPECT_EQ(positionParam(item), (json{{"x", 0.1}, {"y", 0.2}, {"w", 0.3}, {"h", 0.4}}));
  // Only x and y come from the mirror; w and h repeat the item's size, 0.3 and 0.4, not the
  // mirror's 1 and 0.
  EXPECT_EQ(mirrorParam(item), (json{{"x", 1.0}, {"y", 0.0}, {"w", 0.3}, {"h", 0.4}}));
}

json placed(json extra) {
  json answer{{"inContainer", false}, {"x", 0.1},         {"y", 0.2},       {"width", 0.5},
              {"height", 0.5},        {"id", "FLINGO-1"}, {"type", "image"}};
  for (auto& [k, v] : extra.items()) {
    // Null serves as the mark for removing a key, so this helper cannot build an answer that holds
    // a null.
    if (v.is_null()) answer.erase(k);
    else answer[k] = v;
  }
  return answer;
}

TEST(FlingoRequests, AnswersBecomeItemsOnlyWhenPlacedOutsideAContainer) {
  // The order must match the alternatives of the variant readFlingoAnswer returns, since the loop
  // casts index() straight to Kind.
  enum Kind { ignored, incomplete, item };
  struct Case {
    std::string name;
    std::string bytes;
    bool touchpad;
    Kind kind;
  } cases[] = {
      {"touchpad off", placed({}).dump(), false, ignored},
      {"not json", "{\"inContainer\": fal", true, ignored},
      {"an array", "[1, 2]", true, ignored},
      {"a bare value", "false", true, ignored},
      {"inContainer missing", placed({{"inContainer", nullptr}}).dump(), true, ignored},
      {"inContainer true", placed({{"inContainer", true}}).dump(), true, ignored},
      {"inContainer a text", placed({{"inContainer", "false"}}).dump(), true, ignored},
      {"height missing", placed({{"height", nullptr}}).dump(), true, incomplete},
      {"x a text", placed({{"x", "0.1"}}).dump(), true, incomplete},
      {"unknown type", placed({{"type", "web"}}).dump(), true, incomplete},
      {"complete", placed({}).dump(), true, item},
  };
  for (const auto& c : cases) {
    const auto answer = readFlingoAnswer(c.bytes, c.touchpad);
    EXPECT_EQ(static_cast<Kind>(answer.index()), c.kind) << c.name;
  }
  const auto missing = readFlingoAnswer(placed({{"height", nullptr}}).dump(), true);
  // An incomplete answer keeps the text, so its id can still be found there.
  EXPECT_NE(std::get<AnswerIncomplete>(missing).text.find("\"id\":\"FLINGO-1\""), std::string::npos);
}

TEST(FlingoRequests, AnswerItemsKeepTheirMediaBytesOrLine) {
  const auto media = std::get<AnswerItem>(readFlingoAnswer(placed({{"content", "cg"}, {"media", "m1"}}).dump(), true));
  EXPECT_EQ(media.item.content, "cg");
  EXPECT_EQ(media.item.media, "m1");
  EXPECT_FALSE(media.item.data);

  const auto image = std::get<AnswerItem>(readFlingoAnswer(placed({{"data", encodeBase64("JPEG")}}).dump(), true));
  EXPECT_EQ(image.item.data, "JPEG");
  EXPECT_FALSE(image.item.dictionary);
  EXPECT_TRUE(image.kept());
  EXPECT_FALSE(image.item.content);

  // Data that fails to decode does not reject the answer: the item is made with its data unset.
  // With no "data" key at all, the field does hold a value.
  const auto notBase64 = std::get<AnswerItem>(readFlingoAnswer(placed({{"data", "no base64!"}}).dump(), true));
  EXPECT_FALSE(notBase64.item.data);
  const auto noData = std::get<AnswerItem>(readFlingoAnswer(placed({}).dump(), true));
  EXPECT_EQ(noData.item.data, "");

  // For a line, "data" is an object rather than base64 and lands in the item's dictionary.
  const json lineData{{"points", json::array()}, {"mode", "draw"}};
  const auto unfinished = std::get<AnswerItem>(
      readFlingoAnswer(placed({{"type", "line"}, {"data", lineData}, {"finished", false}}).dump(), true));
  // An unfinished line is not kept, a finished one is; the image above is kept although its answer
  // has no "finished" key.
  EXPECT_FALSE(unfinished.kept());
  const auto finished = std::get<AnswerItem>(readFlingoAnswer(
      placed({{"type", "line"}, {"data", lineData}, {"finished", true}, {"mirror_x", 1}, {"mirror_y", 0}}).dump(),
      true));
  EXPECT_TRUE(finished.kept());
  EXPECT_EQ(finished.item.dictionary, lineData);
  EXPECT_EQ(finished.item.data, "");
  EXPECT_EQ(finished.item.mirrorWidth, 1);
  EXPECT_EQ(finished.item.volume, -1);
  const auto video = std::get<AnswerItem>(readFlingoAnswer(placed({{"type", "video"}}).dump(), true));
  EXPECT_EQ(video.item.volume, 1);
  EXPECT_FALSE(video.finished);
}

// The last three: of the length of strict text, with a byte in it that is no digit.
TEST(FlingoRequests, StrictBase64) {
  // "JPEG" is four bytes, hence eight characters with two of padding. Dropping the padding, a
  // space inside, or a digit after "=" yields no value instead of partial bytes.
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {{"", std::string()},         {"SlBFRw==", std::string("JPEG")}, {"SlBFRw", std::nullopt},
               {"SlB FRw==", std::nullopt}, {"SlBFRw=a", std::nullopt},        {"S===", std::nullopt},
               {"SlB\nRw==", std::nullopt}, {"SlBFR\n==", std::nullopt},       {"Sl=FRw==", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(decodeBase64Strict(c.text), c.bytes) << c.text;
}

TEST(FlingoRequests, ContainersAreAnObjectOfTextsSortedByName) {
  const auto containers = readContainers(R"({"c2": "beta", "c1": "Alpha", "c3": "alpha"})");
  ASSERT_EQ(containers.size(), 3u);
  EXPECT_EQ(containers[0].id, "c1");
  EXPECT_EQ(containers[1].id, "c3");
  EXPECT_EQ(containers[2].name, "beta");
  // One value that is not a text voids the whole list: c1 is well formed but is dropped along with
  // c2.
  EXPECT_TRUE(readContainers(R"({"c1": "a", "c2": 3})").empty());
  EXPECT_TRUE(readContainers("[]").empty());
  EXPECT_TRUE(readContainers("").empty());
}

}  // namespace
}  // namespace oblanto
