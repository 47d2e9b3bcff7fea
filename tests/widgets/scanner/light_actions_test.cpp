// The screen scanner's rules without Qt: the averaged rectangle and its colour, the light URL and
// what each action of the "scancolor" listener sends.
#include <gtest/gtest.h>

#include <vector>

#include "light_action.h"
#include "widgets/scanner/model/average_color.h"
#include "widgets/scanner/model/light_actions.h"

namespace oblanto {
namespace {

// One row: an image size in pixels, a rectangle in fractions of it, and the whole-pixel area
// expected, or none when there is nothing to average.
struct AreaCase {
  const char* name;
  int width, height;
  double x, y, w, h;
  std::optional<PixelArea> area;
};

TEST(ScannerArea, FractionsTopDownToWholePixels) {
  const AreaCase cases[] = {
      {"whole image", 4, 2, 0, 0, 1, 1, PixelArea{0, 0, 4, 2}},
      {"x and y name the top-left corner", 4, 2, 0.25, 0.5, 0.5, 0.5, PixelArea{1, 1, 2, 1}},
      {"edges at the nearest border", 1920, 1080, 0.1, 0.1, 0.2, 0.2, PixelArea{192, 108, 384, 216}},
      {"a sliver is one pixel", 100, 100, 0.5, 0.5, 0.0001, 0.0001, PixelArea{50, 50, 1, 1}},
      {"cut at the right and bottom", 10, 10, 0.9, 0.9, 0.5, 0.5, PixelArea{9, 9, 1, 1}},
      {"cut at the left", 10, 10, -0.5, 0, 1, 1, PixelArea{0, 0, 5, 10}},
      {"beside the image", 10, 10, 1.2, 0, 0.1, 0.1, std::nullopt},
      {"no width", 10, 10, 0, 0, 0, 1, std::nullopt},
      {"negative height", 10, 10, 0, 0, 1, -1, std::nullopt},
      {"not a number", 10, 10, std::nan(""), 0, 1, 1, std::nullopt},
      {"empty image", 0, 0, 0, 0, 1, 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(averagedArea(c.width, c.height, c.x, c.y, c.w, c.h), c.area) << c.name;
}

// Pixels are 0xAARRGGBB words and each channel, alpha included, has its own mean. Over the whole
// image blue is 3 * 255 / 8 = 95.6, so 96, green 255 / 8 = 31.9, so 32, and alpha (7 * 255 + 128)
// / 8 = 239.1, so 239.
TEST(ScannerArea, AverageIsTheRoundedMeanOfTheRectangle) {
  // 4 × 2, one padding word a row: red, red, blue, half-transparent green over white-ish.
  const std::uint32_t red = 0xffff0000, blue = 0xff0000ff, green = 0x8000ff00, pad = 0x12345678;
  const std::vector<std::uint32_t> pixels = {red, red, blue, green, pad,  //
                                             red, red, blue, blue,  pad};
  // The 5 is the row length in words, one more than the width of 4, so a reader that ignored it
  // would take in the padding word and shift the second row.
  auto average = [&](double x, double y, double w, double h) {
    return averageColor(pixels.data(), 4, 2, 5, x, y, w, h);
  };
  EXPECT_EQ(average(0, 0, 0.5, 1), (Rgba8{255, 0, 0, 255}));
  // Three columns of two rows hold four red and two blue pixels: 4 * 255 / 6 = 170 and 2 * 255 / 6
  // = 85.
  EXPECT_EQ(average(0, 0, 0.75, 1), (Rgba8{170, 0, 85, 255}));
  // A single half-transparent pixel keeps its full green of 255; colour is not weighted by alpha.
  EXPECT_EQ(average(0.75, 0, 0.25, 0.5), (Rgba8{0, 255, 0, 128}));
  // (255 + 0 + ... ) / 8 each: red 4×255 → 127.5 rounds up; the padding never counts.
  EXPECT_EQ(average(0, 0, 1, 1), (Rgba8{128, 32, 96, 239}));
  // No average is given for a rectangle beside the image or for missing pixels, so callers have to
  // handle the empty result.
  EXPECT_EQ(average(2, 0, 1, 1), std::nullopt);
  EXPECT_EQ(averageColor(nullptr, 4, 2, 5, 0, 0, 1, 1), std::nullopt);
  EXPECT_EQ(averageColor(pixels.data(), 4, 2, 3, 0, 0, 1, 1), std::nullopt);  // rows shorter than the image
}

// Colours stay on the scale 0 to 255 while gain is alpha in percent: 128 / 255 * 100 = 50.196.
// Whole numbers still carry ".0", and a port in the name is kept. The comparison is by text, so
// the order of the query keys is fixed as well.
TEST(LightUrl, KeysInOrderNumbersWithAPoint) {
  struct Case {
    Rgba8 pixel;
    const char* name;
    const char* url;
  };
  const Case cases[] = {
      {{255, 0, 0, 255},
       "192.168.1.20",
       "http://192.168.1.20/color/0?turn=on&blue=0.0&red=255.0&green=0.0&gain=100.0&mode=color"},
      {{0, 0, 0, 0},
       "light.local:8080",
       "http://light.local:8080/color/0?turn=on&blue=0.0&red=0.0&green=0.0&gain=0.0&mode=color"},
      {{18, 52, 86, 128},
       "light",
       "http://light/color/0?turn=on&blue=86.0&red=18.0&green=52.0&gain=50.19607843137255&mode=color"},
  };
  for (const auto& c : cases) EXPECT_EQ(homekitLightUrl(c.name, LightColor::of(c.pixel)), c.url) << c.url;
}

using testing::lightAction;

// A request holds a URL, or a refusal with its reason, or neither when the action is not one for a
// light. Names and templates are checked before use: a homekit name may be just a host with an
// optional port, and a webservice template may fill path and query but not the host.
TEST(LightActions, WhatEachActionSends) {
  const LightColor red = LightColor::of({255, 0, 0, 255});
  // The room holds a blank, an ampersand and a slash to show the percent-encoding, which applies
  // to triple braces too. The "red" entry collides with the colour on purpose: the colour has to
  // win in the webservice URL.
  const nlohmann::json data = {{"room", "a b&c/d"}, {"red", "not the colour"}, {"light", {{"id", "7"}}}};
  struct Case {
    const char* name;
    EventAction action;
    LightRequest request;
  };
  // Shared by the homekit rows, which differ in the host alone.
  const std::string redQuery = "/color/0?turn=on&blue=0.0&red=255.0&green=0.0&gain=100.0&mode=color";
  const Case cases[] = {
      {"homekit device",
       lightAction("homekit", "deviceAction", {{"name", "127.0.0.1:8081"}}),
       {"http://127.0.0.1:8081" + redQuery, ""}},
      {"a later name wins",
       lightAction("homekit", "deviceAction", {{"name", "first"}, {"name", "second"}}),
       {"http://second" + redQuery, ""}},
      {"homekit with another method", lightAction("homekit", "setColor", {{"name", "light"}}), {}},
      {"homekit without a name", lightAction("homekit", "deviceAction", {{"url", "http://light/"}}), {}},
      {"a name with a path",
       lightAction("homekit", "deviceAction", {{"name", "evil.example/x?"}}),
       {"", "light name \"evil.example/x?\" is not a host name or address with an optional port"}},
      {"a name with a user",
       lightAction("homekit", "deviceAction", {{"name", "me@light"}}),
       {"", "light name \"me@light\" is not a host name or address with an optional port"}},
      {"webservice with the colour",
       lightAction("webservice", "anything",
                   {{"url", "http://127.0.0.1:9/set?r={{red}}&g={{green}}&b={{blue}}&a={{alpha}}"}}),
       {"http://127.0.0.1:9/set?r=255.0&g=0.0&b=0.0&a=100.0", ""}},
      {"webservice with the player's data, percent-encoded",
       lightAction("webservice", "get", {{"url", "http://127.0.0.1:9/{{light.id}}?room={{room}}&raw={{{room}}}"}}),
       {"http://127.0.0.1:9/7?room=a%20b%26c%2Fd&raw=a%20b%26c%2Fd", ""}},
      {"an unclosed tag is requested as written",
       lightAction("webservice", "get", {{"url", "http://127.0.0.1:9/set?r={{red"}}),
       {"http://127.0.0.1:9/set?r={{red", ""}},
      {"the host is the template's own",
       lightAction("webservice", "get", {{"url", "http://{{room}}/set"}}),
       {"", "its host comes from template data"}},
      {"no credentials in the address",
       lightAction("webservice", "get", {{"url", "http://me:pw@light/set"}}),
       {"", "it carries credentials in the address"}},
      {"webservice without a url", lightAction("webservice", "get", {{"name", "light"}}), {}},
      {"another target", lightAction("tcp", "send", {{"url", "http://light/"}}), {}},
  };
  // Each action runs by itself first, and even one that sends nothing must give one empty request,
  // not an empty list.
  for (const auto& c : cases) {
    const auto requests = lightRequests({c.action}, red, data);
    ASSERT_EQ(requests.size(), 1u) << c.name;
    EXPECT_EQ(requests[0], c.request) << c.name;
  }
  // One request an action, in order, whatever the others are.
  const auto requests = lightRequests({cases[2].action, cases[0].action, cases[4].action, cases[6].action}, red, data);
  // The actions were passed in the order 2, 0, 4, 6 of the table: another method, a homekit
  // device, a name with a path, a webservice. An empty or refused request keeps its place, so a
  // request's index is that of its action, and a refusal does not stop the ones after it.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_TRUE(requests[0].url.empty());
  EXPECT_EQ(requests[1], cases[0].request);
  EXPECT_FALSE(requests[2].refusal.empty());
  EXPECT_EQ(requests[3], cases[6].request);
}

// The colour replaces an entry of the same name even when that is an object, as "red" is here,
// while other entries stay, nested ones included. Alpha arrives as a percentage, so 255 becomes
// 100.0.
TEST(LightActions, TemplateDataMergesTheColourDeeply) {
  const nlohmann::json data = {{"red", {{"x", 1}}}, {"nested", {{"a", 1}}}, {"other", "kept"}};
  const auto merged = lightTemplateData(data, LightColor::of({0, 51, 255, 255}));
  EXPECT_EQ(merged, (nlohmann::json{{"red", 0.0},
                                    {"green", 51.0},
                                    {"blue", 255.0},
                                    {"alpha", 100.0},
                                    {"nested", {{"a", 1}}},
                                    {"other", "kept"}}));
  // Data that is not an object counts as none: the result holds just red, green, blue and alpha.
  EXPECT_EQ(lightTemplateData(nlohmann::json::array(), LightColor{}).size(), 4u);
}

}  // namespace
}  // namespace oblanto
