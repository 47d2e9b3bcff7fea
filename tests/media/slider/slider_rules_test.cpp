/*
 * Checks the slider's rules by direct calls, without a view: settings read from a content element,
 * getter texts turned into numbers, and a slider value turned into display text, setter text or an
 * icon glyph. That value is a fraction, nominally 0 to 1, which the display and input bounds
 * scale; a drag moves it by the share of the bar covered. SetterDebounce carries state from call
 * to call, so the order and times of its calls matter. The last group renders endpoint addresses
 * from templates and JSON data.
 */
#include <gtest/gtest.h>

#include <limits>

#include "components/model/endpoint_template.h"
#include "media/slider/model/getter_body.h"
#include "media/slider/model/slider_gesture.h"
#include "media/slider/model/slider_settings.h"
#include "media/slider/model/slider_texts.h"

namespace oblanto {
namespace {

// Each call builds fresh objects, so a test can change its content without affecting another. The
// data must exist before its type is set.
std::shared_ptr<ContentType> sliderContent() {
  auto c = std::make_shared<ContentType>();
  c->params = std::make_shared<ContentParamsType>();
  c->data = std::make_shared<DataType>();
  c->data->type = ComponentType::slider;
  return c;
}

TEST(SliderSettingsTable, DataKeysComeFirstThenMetadataThenDefaults) {
  auto c = sliderContent();
  SliderSettings s = readSliderSettings(*c);
  EXPECT_EQ(s.icon, SliderIcon::none);
  EXPECT_FALSE(s.color);
  EXPECT_EQ(s.displayType, SliderDisplayType::percentage);
  EXPECT_EQ(s.displayMin, 0);
  EXPECT_EQ(s.displayMax, 100);
  EXPECT_EQ(s.inputMin, 0);
  EXPECT_EQ(s.inputMax, 1);
  EXPECT_EQ(s.direction, SliderDirection::vertical);
  EXPECT_EQ(s.getter, "");
  EXPECT_TRUE(s.hasInputRange());

  // The getter is listed twice with different hosts, so the result shows which entry wins.
  c->setMetadata({MetaType{"brightness", "icon", ""}, MetaType{"http://a/get", "getter", ""},
                  MetaType{"http://a/set", "setter", ""}, MetaType{"http://b/get", "getter", ""}});
  s = readSliderSettings(*c);
  EXPECT_EQ(s.icon, SliderIcon::brightness);
  EXPECT_EQ(s.getter, "http://a/get");  // the first entry of a name
  EXPECT_EQ(s.setter, "http://a/set");

  // The metadata set above stays in place, so volume over brightness and the c getter over the a
  // getter prove that data keys take precedence.
  c->data->sliderIcon = SliderIcon::volume;
  c->data->setValueGetter("http://c/get");
  c->data->setColor("80FF0000");
  c->data->setInputMin(5);
  c->data->setInputMax(5);
  c->data->direction = SliderDirection::horizontal;
  c->data->displayType = SliderDisplayType::none;
  s = readSliderSettings(*c);
  EXPECT_EQ(s.icon, SliderIcon::volume);
  EXPECT_EQ(s.getter, "http://c/get");
  EXPECT_EQ(s.color, (HexColor{0x80, 0xFF, 0, 0}));
  EXPECT_EQ(s.direction, SliderDirection::horizontal);
  EXPECT_FALSE(s.hasInputRange());  // equal bounds map nothing
  c->setMetadata({MetaType{"dimmer", "icon", ""}});
  // The icon key has to go first, or volume would still win and the unknown metadata name "dimmer"
  // would not be tested.
  c->data->sliderIcon.reset();
  EXPECT_EQ(readSliderSettings(*c).icon, SliderIcon::none);
}

// Text that is not wholly a number gives the default of 5000, even with just a space before it or
// a newline after it. A number is brought into the range 250 to 86400000 (24 hours) and loses its
// fraction, so "-100" becomes 250 while "abc" becomes 5000.
TEST(SliderPollInterval, ReadsMillisecondsWithAFloor) {
  EXPECT_EQ(pollInterval("").count(), 5000);
  EXPECT_EQ(pollInterval("250").count(), 250);
  EXPECT_EQ(pollInterval("1500.5").count(), 1500);
  EXPECT_EQ(pollInterval("abc").count(), 5000);
  EXPECT_EQ(pollInterval(" 250").count(), 5000);
  EXPECT_EQ(pollInterval("250\n").count(), 5000);
  EXPECT_EQ(pollInterval("0").count(), 250);
  EXPECT_EQ(pollInterval("-100").count(), 250);
  EXPECT_EQ(pollInterval("nan").count(), 5000);
  // Far beyond what a 64-bit count holds, so the upper bound has to apply before the conversion to
  // an integer.
  EXPECT_EQ(pollInterval("1e300").count(), 86400000);
}

struct Body {
  std::string text;
  std::optional<double> value;
};

class GetterBody : public ::testing::TestWithParam<Body> {};

// Both sides are optionals, so a refused body (nullopt) is distinct from a body whose number is 0.
TEST_P(GetterBody, IsANumberOrAnObjectWhoseFirstMemberIsOne) {
  EXPECT_EQ(getterBodyValue(GetParam().text), GetParam().value) << GetParam().text;
}

// "First" means first in the text: b's 1 is expected, though nlohmann::json's default object sorts
// its keys and would put a's 2 first. Numbers in quotes, booleans and arrays give no value.
INSTANTIATE_TEST_SUITE_P(Bodies, GetterBody,
                         ::testing::Values(Body{"30", 30}, Body{"0.5", 0.5}, Body{"-2.5e1", -25},
                                           Body{"30\n", std::nullopt}, Body{" 30", std::nullopt},
                                           Body{"{\"level\": 30}", 30}, Body{"{\"b\": 1, \"a\": 2}", 1},
                                           Body{"{\"level\": \"30\"}", std::nullopt}, Body{"[30]", std::nullopt},
                                           Body{"{}", std::nullopt}, Body{"<html>30</html>", std::nullopt},
                                           Body{"", std::nullopt}, Body{"{\"level\": true}", std::nullopt},
                                           Body{"inf", std::nullopt}));

TEST(SliderTexts, DisplayTextsByType) {
  // 0 + 0.426 * 100 = 42.6, rounded to a whole number here and kept to one decimal by float_.
  EXPECT_EQ(sliderDisplayText(SliderDisplayType::percentage, 0, 100, 0.426), "43%");
  EXPECT_EQ(sliderDisplayText(SliderDisplayType::integer, 0, 100, 0.426), "43");
  EXPECT_EQ(sliderDisplayText(SliderDisplayType::degree, 0, 100, 0.426), "43\u00B0");
  EXPECT_EQ(sliderDisplayText(SliderDisplayType::float_, 0, 100, 0.426), "42.6");
  EXPECT_EQ(sliderDisplayText(SliderDisplayType::none, 0, 100, 0.426), "");
  // 10 + 1.5 * (30 - 10) = 40: a value above 1 is shown past the maximum, not clamped to 30.
  EXPECT_EQ(sliderDisplayText(SliderDisplayType::float_, 10, 30, 1.5), "40.0");
}

// The number of decimals follows from a hundredth of the span: 100 gives steps of 1 and no
// decimals, 10 gives 0.1 and one, 1 gives 0.01 and two, 0.5 gives 0.005 and three.
TEST(SliderTexts, SetterValuesResolveOnePercentOfTheInputSpan) {
  EXPECT_EQ(sliderSetterValue(0, 100, 0.426), "43");
  EXPECT_EQ(sliderSetterValue(0, 255, 0.5), "128");
  EXPECT_EQ(sliderSetterValue(0, 1, 0.426), "0.43");
  EXPECT_EQ(sliderSetterValue(0, 10, 0.426), "4.3");
  EXPECT_EQ(sliderSetterValue(-1, 1, 0.5), "0.00");
  EXPECT_EQ(sliderSetterValue(0, 0.5, 1), "0.500");
  // Reversed bounds count downwards: 100 + 0.25 * (0 - 100) = 75.
  EXPECT_EQ(sliderSetterValue(100, 0, 0.25), "75");
  // A span of zero has no step to derive decimals from; the bound itself is sent, whatever the
  // value.
  EXPECT_EQ(sliderSetterValue(5, 5, 0.3), "5");
}

struct Glyph {
  SliderIcon icon;
  double value;
  char32_t code;  // 0: no glyph
};

class SliderGlyph : public ::testing::TestWithParam<Glyph> {};

TEST_P(SliderGlyph, StepsAtStrictThresholds) {
  const Glyph g = GetParam();
  std::string expected;
  // Encodes the code as three UTF-8 bytes, which is right only from U+0800 to U+FFFF; 0xE410
  // becomes EE 90 90. A new row outside that range needs another encoding.
  if (g.code != 0)
    expected = {static_cast<char>(0xE0 | (g.code >> 12)), static_cast<char>(0x80 | ((g.code >> 6) & 0x3F)),
                static_cast<char>(0x80 | (g.code & 0x3F))};
  EXPECT_EQ(sliderIconGlyph(g.icon, g.value), expected) << g.value;
}

// A value equal to a threshold keeps the lower glyph: volume 0.25 is still 0xE411, 0.26 is 0xE412.
// Volume's first glyph belongs to exactly 0, since -0.1 already gives the second.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, SliderGlyph,
    ::testing::Values(Glyph{SliderIcon::volume, 0, 0xE410}, Glyph{SliderIcon::volume, 0.01, 0xE411},
                      Glyph{SliderIcon::volume, -0.1, 0xE411}, Glyph{SliderIcon::volume, 0.25, 0xE411},
                      Glyph{SliderIcon::volume, 0.26, 0xE412}, Glyph{SliderIcon::volume, 0.5, 0xE412},
                      Glyph{SliderIcon::volume, 0.75, 0xE413}, Glyph{SliderIcon::volume, 0.76, 0xE414},
                      Glyph{SliderIcon::brightness, 0.33, 0xF314}, Glyph{SliderIcon::brightness, 0.34, 0xF315},
                      Glyph{SliderIcon::brightness, 0.66, 0xF315}, Glyph{SliderIcon::brightness, 0.67, 0xF316},
                      Glyph{SliderIcon::headset, 0.5, 0xE397}, Glyph{SliderIcon::microphone, 0.5, 0xE398},
                      Glyph{SliderIcon::none, 0.5, 0}));

TEST(SliderDrag, FollowsTheFingerByTheDistanceWithinTheBar) {
  // 400 wide at 0.25: 100 to the right is 0.5; past the edge stops at 1.
  EXPECT_DOUBLE_EQ(sliderDragValue(SliderDirection::horizontal, 0.25, 100, 30, 400, 50), 0.5);
  EXPECT_DOUBLE_EQ(sliderDragValue(SliderDirection::horizontal, 0.25, 500, 0, 400, 50), 1);
  EXPECT_DOUBLE_EQ(sliderDragValue(SliderDirection::horizontal, 0.25, -500, 0, 400, 50), 0);
  // 300 high at 0.5: 150 down is 0; up raises it.
  EXPECT_DOUBLE_EQ(sliderDragValue(SliderDirection::vertical, 0.5, 0, 150, 60, 300), 0);
  // Screen y grows downwards, so the move is subtracted: 0.5 + 75 / 300 = 0.75. The 80 sideways
  // does not count.
  EXPECT_DOUBLE_EQ(sliderDragValue(SliderDirection::vertical, 0.5, 80, -75, 60, 300), 0.75);
  // A tap leaves the value; a value above 1 from the getter is clamped by the first move.
  EXPECT_DOUBLE_EQ(sliderDragValue(SliderDirection::vertical, 0.3, 0, 0, 60, 300), 0.3);
  EXPECT_DOUBLE_EQ(sliderDragValue(SliderDirection::vertical, 1.4, 0, 1, 60, 300), 1);
  // A bar with no width yet cannot turn a distance into a share, so the value stays as it was.
  EXPECT_DOUBLE_EQ(sliderDragValue(SliderDirection::horizontal, 0.3, 10, 0, 0, 300), 0.3);
}

// Each call is compared with the last admitted one, and a held call does not move that reference:
// 0.85 is held at 700 ms but goes at 701 ms, which is 501 ms after 0.8 was admitted at 200 ms.
TEST(SliderDebounce, SmallQuickStepsWaitUnlessForced) {
  SetterDebounce d;
  const TimePoint t0{};
  using std::chrono::milliseconds;
  EXPECT_TRUE(d.admit(0.5, false, t0));                        // the first always goes
  EXPECT_FALSE(d.admit(0.6, false, t0 + milliseconds(100)));   // 0.1 within 0.5 s
  EXPECT_TRUE(d.admit(0.6, true, t0 + milliseconds(150)));     // forced
  EXPECT_TRUE(d.admit(0.8, false, t0 + milliseconds(200)));    // 0.2 apart
  EXPECT_FALSE(d.admit(0.85, false, t0 + milliseconds(700)));  // exactly 0.5 s: still held
  EXPECT_TRUE(d.admit(0.85, false, t0 + milliseconds(701)));
  EXPECT_TRUE(d.admit(0.7, false, t0 + milliseconds(702)));  // 0.15 apart goes
}

struct Address {
  std::string templ;
  std::string url;  // empty: refused
};

class EndpointAddresses : public ::testing::TestWithParam<Address> {};

TEST_P(EndpointAddresses, TakeTheHostAsWrittenAndEncodeTheData) {
  // The values carry characters with a meaning in URLs; "evil" would change the host if its @ were
  // written out raw.
  const nlohmann::json data = {{"value", "0.43"},
                               {"room", "a b&c=d"},
                               {"evil", "@10.0.0.9:80/x"},
                               {"host", "10.0.0.9"},
                               {"device", {{"id", "7/8"}}}};
  const EndpointAddress a = renderEndpointAddress(GetParam().templ, data);
  EXPECT_EQ(a.url, GetParam().url) << GetParam().templ;
  // Exactly one of the two is filled: an address or a reason for refusing it.
  EXPECT_EQ(a.refusal.empty(), !GetParam().url.empty());
}

// Placeholders may fill the path and query but not the scheme, host or port, and user info, an
// empty host and schemes other than http and https are refused. An unclosed tag is no error: it
// stays in the address as written.
INSTANTIATE_TEST_SUITE_P(
    Templates, EndpointAddresses,
    ::testing::Values(Address{"http://127.0.0.1:8080/set?v={{value}}", "http://127.0.0.1:8080/set?v=0.43"},
                      Address{"http://dev/set?room={{room}}&v={{{value}}}", "http://dev/set?room=a%20b%26c%3Dd&v=0.43"},
                      Address{"http://dev/{{evil}}", "http://dev/%4010.0.0.9%3A80%2Fx"},
                      Address{"http://dev/d/{{device.id}}", "http://dev/d/7%2F8"},
                      Address{"HTTPS://dev", "https://dev"}, Address{"http://{{host}}/get", ""},
                      Address{"http://dev:{{port}}/get", ""}, Address{"http://user:pw@dev/get", ""},
                      Address{"{{base}}/get", ""}, Address{"file:///etc/passwd", ""}, Address{"ftp://dev/x", ""},
                      Address{"http:///x", ""}, Address{"http://dev/set?v={{#broken}", "http://dev/set?v={{#broken}"}));

}  // namespace
}  // namespace oblanto
