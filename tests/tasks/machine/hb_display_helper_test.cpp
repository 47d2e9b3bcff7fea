/*
 * Tests the display helper on two fake displays, one with an EDID and one known by its connector
 * alone. Covered are how displays are named, how settings texts become mode requests and mode
 * requests become modes, how positions convert between two coordinate systems, and how a saved
 * arrangement is restored. When a saved display is missing, the helper schedules a limited number
 * of shutdowns; the tests collect these actions and run them by hand against a manual clock. Files
 * and settings live in a temporary directory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

#include "base/model/clock.h"
#include "base/settings/settings.h"
#include "fake_display_backend.h"
#include "platform/display/edid.h"
#include "platform/machine/power_backend.h"
#include "support/comma_locale.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "tasks/machine/hb_display_helper.h"
#include "tasks/model/screen_arrangement.h"

namespace oblanto {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using testing::FakeDisplayBackend;
using testing::mode;
using namespace std::chrono_literals;

// A 128-byte EDID base block with the serial and a monitor-name descriptor, checksum right.
std::string edidBlock(std::uint32_t serial, const std::string& name) {
  std::string e(128, '\0');
  const unsigned char header[] = {0, 255, 255, 255, 255, 255, 255, 0};
  for (int i = 0; i < 8; ++i) e[i] = static_cast<char>(header[i]);
  e[8] = 0x10, e[9] = static_cast<char>(0xAC), e[10] = 0x34, e[11] = 0x12;
  // The serial is stored lowest byte first: 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) e[12 + i] = static_cast<char>((serial >> (8 * i)) & 0xff);
  e[16] = 1, e[17] = 30, e[18] = 1, e[19] = 4;
  const size_t d = 72;
  e[d + 3] = static_cast<char>(0xFC);
  // The text field has 13 bytes, ends with a newline and is filled with spaces: "Office 24" takes
  // 9, the newline 1, spaces 3. A name of 13 or more characters would lose its newline.
  std::string text = name + "\n";
  text.resize(13, ' ');
  e.replace(d + 5, 13, text);
  int sum = 0;
  for (int i = 0; i < 127; ++i) sum += static_cast<unsigned char>(e[i]);
  // All 128 bytes must add up to a multiple of 256. With a sum of 300 the last byte is 256 - 44 =
  // 212, and 300 + 212 = 512. The outer remainder turns 256 into 0 when the sum already fits.
  e[127] = static_cast<char>((256 - sum % 256) % 256);
  return e;
}

struct RecordingPower : PowerBackend {
  std::vector<std::string> calls;
  void act(Action) override { calls.push_back("poweroff"); }
  void actByCommand(Action) override { calls.push_back("poweroff by command"); }
  // Logs the alarm as whole minutes after base, which the fixture sets to the clock's start. The
  // number therefore includes the time a test has let pass, not just the delay from this call.
  void setWakeAlarm(TimePoint at) override {
    calls.push_back("wake +" + std::to_string(std::chrono::duration_cast<std::chrono::minutes>(at - base).count()) +
                    "min");
  }
  void clearWakeAlarm() override {}
  void scheduleShutdown(Later, TimePoint) override {}
  void cancelScheduledShutdown() override {}
  void setWakeOnMagicPacket(bool) override {}
  TimePoint base;
};

class DisplayHelper : public ::testing::Test {
 protected:
  DisplayHelper() : home_("OBLANTO_HOME", dir_.path().string()) {
    power_.base = clock_.now();
    FakeDisplayBackend::Display one;
    one.id = 63;
    one.connector = "HDMI-1";
    one.edid = edidBlock(0x12345678, "Office 24");
    // The last argument is the handle by which the mode tests name their expected result, and the
    // list order decides ties, so reordering or renumbering these modes changes those tests.
    one.modes = {mode(1920, 1080, 60, 1),    mode(1920, 1080, 50, 2), mode(1280, 720, 60, 3),
                 mode(1920, 1080, 59.94, 4), mode(1280, 720, 30, 5),  mode(1280, 720, 50, 6)};
    one.frame = {0, 0, 1920, 1080};
    FakeDisplayBackend::Display two;
    two.id = 64;
    two.connector = "DP-2";
    // The last two modes have the same size but differ in pixels: the one with handle 13 shows
    // 1024x768 with 2048x1536 pixels. This display has no EDID, so its name and UUID come from the
    // connector.
    two.modes = {mode(1280, 1024, 60, 11), mode(1024, 768, 75.03, 12), mode(1024, 768, 60, 13, 2048, 1536)};
    two.frame = {1920, 0, 1280, 1024};
    backend_.displays = {one, two};
    backend_.main = 63;
  }

  HBDisplayHelper helper() {
    // Delayed actions are put into a list with their delay instead of being run, so a test can
    // check the delay, move the clock and call the action itself. Each helper made here starts
    // without a pending shutdown but shares the displays, the arrangement file and the settings.
    return HBDisplayHelper({backend_, clock_, dir_ / "settings" / "ScreenArrangement.plist",
                            [this](std::chrono::milliseconds after, std::function<void()> action) {
                              scheduled_.push_back({after, std::move(action)});
                            },
                            &power_, [this] { ++logsSaved_; }});
  }
  std::string uuid(DisplayId id) { return displayUuid(backend_.edid(id), backend_.connector(id)); }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  ManualClock clock_{SystemClock::shared().now()};
  FakeDisplayBackend backend_;
  RecordingPower power_;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled_;
  int logsSaved_ = 0;
};

TEST_F(DisplayHelper, UuidsAndIdentifiersComeFromTheEdidOrTheConnector) {
  const std::string edid = edidBlock(0x12345678, "Office 24");
  // An independent reader agrees on the name and the serial.
  testing::TempDir dir;
  std::ofstream(dir / "edid.bin", std::ios::binary) << edid;
  const std::string decoded = "edid-decode '" + (dir / "edid.bin").string() + "' > '" + (dir / "out").string() + "'";
  // std::system gives a wait status with the exit code in the bits above the lowest eight. Exit
  // codes 0 and 1 pass; 127, the shell's code for a command it cannot find, stops the test.
  ASSERT_EQ(std::system(decoded.c_str()) >> 8 <= 1, true);
  std::ifstream out(dir / "out");
  const std::string text(std::istreambuf_iterator<char>(out), {});
  // 305419896 is 0x12345678 in decimal, so the tool has read the same four bytes in the same
  // order.
  EXPECT_NE(text.find("Serial Number: 305419896"), std::string::npos) << text;
  EXPECT_NE(text.find("Display Product Name: 'Office 24'"), std::string::npos);

  const auto identity = parseEdid(edid);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->serial, 0x12345678u);
  EXPECT_EQ(identity->monitorName, "Office 24");
  struct Case {
    std::optional<EdidIdentity> identity;
    std::string connector, identifier;
  };
  // Each part is followed by "#": the serial in hex without leading zeros, then the monitor name
  // if there is one, then the connector if the serial is 0 or no EDID was read.
  const Case cases[] = {
      {EdidIdentity{0x12345678, "Office 24"}, "HDMI-1", "12345678#Office 24#"},
      {EdidIdentity{0xabc, std::nullopt}, "HDMI-1", "abc#"},
      // Two of one model without serials stay apart by their connectors.
      {EdidIdentity{0, "Office 24"}, "HDMI-1", "0#Office 24#HDMI-1#"},
      {EdidIdentity{0, "Office 24"}, "HDMI-2", "0#Office 24#HDMI-2#"},
      {std::nullopt, "DUMMY0", "0#DUMMY0#"},
  };
  for (const auto& c : cases) EXPECT_EQ(displayIdentifier(c.identity, c.connector), c.identifier);
  // A block that is too short and one of full length without the fixed header are both turned
  // down, so that stray bytes do not become a serial.
  EXPECT_FALSE(parseEdid(edid.substr(0, 100)));
  EXPECT_FALSE(parseEdid(std::string(128, 'x')));

  const std::string fromEdid = displayUuid(edid, "HDMI-1");
  EXPECT_TRUE(isUuidText(fromEdid));
  EXPECT_EQ(fromEdid, displayUuid(edid, "DP-3"));  // the EDID names the display, not the port
  EXPECT_NE(displayUuid("", "HDMI-1"), displayUuid("", "HDMI-2"));
  // Position 14 of a UUID text, after eight digits, a hyphen, four digits and a hyphen, is the
  // version. Version 5 is computed from a name, which is why equal input gives the same UUID each
  // time.
  EXPECT_EQ(fromEdid[14], '5');
  // The letters are upper case, and getScreenId compares them as they are, so a change of case
  // here would break UUIDs that are already stored elsewhere.
  for (char c : fromEdid) EXPECT_FALSE(c >= 'a' && c <= 'f') << fromEdid;
}

TEST_F(DisplayHelper, TheModeOfTheRightSizeNearestInRefreshIsChosen) {
  auto h = helper();
  using R = HBDisplayHelper::ModeRequest;
  struct Case {
    DisplayId display;
    R request;
    std::optional<std::uint64_t> handle;
  };
  // Size, and pixel size where given, rule modes out before the refresh rate is compared. For
  // 1024x768 with 2048x1536 pixels at 75, mode 13 with 60 Hz wins over mode 12 with 75.03. With a
  // pixel width of 1024 at 60, mode 12 wins although mode 13 has exactly 60. For 1920x1080 at 55
  // the distances are 4.94, 5 and 5.
  const Case cases[] = {
      {63, R{1920, 1080, std::nullopt, std::nullopt, 60}, 1},
      {63, R{1920, 1080, std::nullopt, std::nullopt, 59.9}, 4},
      {63, R{1920, 1080, std::nullopt, std::nullopt, 55}, 4},  // 59.94 is nearer than 50 or 60
      {63, R{1920, 1080, std::nullopt, std::nullopt, 30}, 2},
      {63, R{1280, 720, 1280, 720, 24}, 5},
      {63, R{1280, 720, std::nullopt, std::nullopt, 40}, 5},  // 30 and 50 alike far: the first listed
      {63, R{1920, 1200, std::nullopt, std::nullopt, 60}, std::nullopt},
      {64, R{1024, 768, 2048, 1536, 75}, 13},
      {64, R{1024, 768, 1024, std::nullopt, 60}, 12},
      {65, R{1024, 768, std::nullopt, std::nullopt, 60}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto chosen = h.getMatchingDisplayMode(c.request, c.display);
    EXPECT_EQ(chosen ? std::optional<std::uint64_t>(chosen->handle) : std::nullopt, c.handle)
        << c.request.width << "x" << c.request.height << "@" << c.request.refreshRate;
  }
}

TEST_F(DisplayHelper, TheSettingsDictionaryReadsTextsOnly) {
  struct Case {
    json settings;
    std::optional<HBDisplayHelper::ModeRequest> request;
  };
  using R = HBDisplayHelper::ModeRequest;
  // Width, height and refresh rate must all be there as texts that are numbers from end to end; if
  // one is missing, a JSON number, or has a space or unit attached, there is no request at all.
  const Case cases[] = {
      {{{"display_0_width", "1920"}, {"display_0_height", "1080"}, {"display_0_refreshrate", "59.94"}},
       R{1920, 1080, std::nullopt, std::nullopt, 59.94}},
      {{{"display_0_width", "+1920"},
        {"display_0_height", "1080"},
        {"display_0_refreshrate", "60"},
        {"display_0_pixel_width", "3840"},
        {"display_0_pixel_height", "2160"}},
       R{1920, 1080, 3840, 2160, 60}},
      // Only one pixel key: neither counts. Both, one not a number: the other counts.
      {{{"display_0_width", "1920"},
        {"display_0_height", "1080"},
        {"display_0_refreshrate", "60"},
        {"display_0_pixel_width", "3840"}},
       R{1920, 1080, std::nullopt, std::nullopt, 60}},
      {{{"display_0_width", "1920"},
        {"display_0_height", "1080"},
        {"display_0_refreshrate", "60"},
        {"display_0_pixel_width", "wide"},
        {"display_0_pixel_height", "2160"}},
       R{1920, 1080, std::nullopt, 2160, 60}},
      {{{"display_0_width", "1920"}, {"display_0_height", "1080"}}, std::nullopt},
      {{{"display_0_width", 1920}, {"display_0_height", 1080}, {"display_0_refreshrate", 60}}, std::nullopt},
      {{{"display_0_width", "1920"}, {"display_0_height", "1080"}, {"display_0_refreshrate", " 60"}}, std::nullopt},
      {{{"display_0_width", "1920px"}, {"display_0_height", "1080"}, {"display_0_refreshrate", "60"}}, std::nullopt},
      {{{"display_0_width", "1920"}, {"display_0_height", "1080"}, {"display_0_refreshrate", "60Hz"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto request = HBDisplayHelper::modeRequest(c.settings, "display_0");
    ASSERT_EQ(request.has_value(), c.request.has_value()) << c.settings.dump();
    // Both sides are empty here, since the check above has compared them; there are no fields to
    // look at.
    if (!request) continue;
    EXPECT_EQ(request->width, c.request->width);
    EXPECT_EQ(request->height, c.request->height);
    EXPECT_EQ(request->pixelWidth, c.request->pixelWidth) << c.settings.dump();
    EXPECT_EQ(request->pixelHeight, c.request->pixelHeight);
    EXPECT_EQ(request->refreshRate, c.request->refreshRate);
  }
}

// A decimal integer with one optional sign; nothing around it.
TEST_F(DisplayHelper, AnIntegerTextTakesOneOptionalSign) {
  // std::from_chars takes a minus but no plus, so code that strips a plus first must not let "+-5"
  // through as -5. The lowest 64-bit value is still read, whereas 9223372036854775808 is one above
  // the highest and gives nothing, not a clipped number.
  const std::pair<json, std::optional<std::int64_t>> cases[] = {
      {"5", 5},
      {"+5", 5},
      {"-5", -5},
      {"+0", 0},
      {"-9223372036854775808", INT64_MIN},
      {"+-5", std::nullopt},
      {"-+5", std::nullopt},
      {"++5", std::nullopt},
      {"--5", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"+ 5", std::nullopt},
      {"5.0", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {5, std::nullopt},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(HBDisplayHelper::integerText(text), number) << text.dump();
}

TEST_F(DisplayHelper, SettingsChangeModesAndRotationsAndReportTheLastFailure) {
  auto h = helper();
  backend_.displays[1].canRotate = false;
  const json settings = {{"display_0_width", "1280"},     {"display_0_height", "720"},  {"display_0_refreshrate", "60"},
                         {"display_0_rotation", "90"},    {"display_1_width", "1920"},  {"display_1_height", "1200"},
                         {"display_1_refreshrate", "60"}, {"display_1_rotation", "180"}};
  try {
    // Display 63 has a 1280x720 mode at 60 Hz, display 64 has no 1920x1200 mode. The call goes
    // through the displays and throws at the end, so one bad display does not keep the other from
    // being set.
    h.changeDisplaySettings(settings, {{"display_0", uuid(63)}, {"display_1", uuid(64)}});
    FAIL() << "a display without the mode must fail the call";
  } catch (const HBDisplayHelper::Error& error) {
    EXPECT_EQ(error.kind(), HBDisplayHelper::ErrorKind::couldNotConfigure);
    EXPECT_STREQ(error.what(), "couldNotConfigure");
  }
  // The first display got its mode and its turn; the second no turn after its failed mode.
  EXPECT_THAT(backend_.calls, ElementsAre("mode 63 1280x720@60", "commit", "rotate 63 90"));

  backend_.calls.clear();
  try {
    // A rotation without mode keys is carried out on its own, and the backend's text, with its
    // leading newline, becomes the error's text unchanged.
    h.changeDisplaySettings({{"display_1_rotation", "90"}}, {{"display_1", uuid(64)}});
    FAIL();
  } catch (const HBDisplayHelper::Error& error) {
    EXPECT_EQ(std::string(error.what()), "\nThe display does not support changing orientation: DP-2 [ID: 64]");
  }
  // Numbers as JSON numbers, and a prefix without mode keys, change nothing.
  backend_.calls.clear();
  h.changeDisplaySettings({{"display_0_width", 1280}, {"display_0_height", 720}, {"display_0_refreshrate", 60}},
                          {{"display_0", uuid(63)}});
  h.changeDisplaySettings(json::object(), {});
  EXPECT_TRUE(backend_.calls.empty());
  // The first eight characters of a real UUID with a tail that is not one must not find the
  // display: a matching beginning is not enough.
  EXPECT_FALSE(h.getScreenId(uuid(63).substr(0, 8) + "-" + "lower"));
  EXPECT_TRUE(h.getScreenId(uuid(63)));
  std::string lower = uuid(63);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_FALSE(h.getScreenId(lower));
}

// A UUID of no online display finds no mode; a text that is no UUID names no display at all.
TEST_F(DisplayHelper, AModeForNoDisplayFailsAsItsKindSays) {
  auto h = helper();
  struct Case {
    const char* uuid;
    HBDisplayHelper::ErrorKind kind;
    const char* log;
  } cases[] = {
      {"00000000-0000-5000-8000-000000000000", HBDisplayHelper::ErrorKind::couldNotConfigure,
       "error Error configuring display"},
      {"not a uuid", HBDisplayHelper::ErrorKind::noScreenId, "error Error trying to get screen ID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uuid);
    testing::LogLines log;
    backend_.calls.clear();
    try {
      h.setDisplayMode({1280, 720, std::nullopt, std::nullopt, 60}, c.uuid);
      // ADD_FAILURE notes the failure and goes on, so the second case is still checked; FAIL would
      // leave the whole test.
      ADD_FAILURE() << "no display, no mode";
    } catch (const HBDisplayHelper::Error& error) {
      EXPECT_EQ(error.kind(), c.kind);
    }
    EXPECT_EQ(log.count(c.log), 1) << log.text();
    EXPECT_TRUE(backend_.calls.empty());  // nothing committed
  }
}

TEST_F(DisplayHelper, AFailedListingIsLoggedAndWhatItGaveIsUsed) {
  auto h = helper();
  testing::LogLines log;
  backend_.listingFailure = "the X server gave no screen resources";
  EXPECT_THAT(h.getOnlineDisplays(), ElementsAre(63, 64));
  EXPECT_EQ(log.count("error Error in obtaining online display list: the X server gave no screen resources"), 1)
      << log.text();
  backend_.listingFailure.reset();
  h.getOnlineDisplays();
  // The log keeps its earlier lines, so a count that is still 1 shows that the listing without a
  // failure added none.
  EXPECT_EQ(log.count("Error in obtaining online display list"), 1);
}

// The server writes its numbers with a point; the player's own locale may use a comma.
TEST_F(DisplayHelper, TheRefreshRateReadsWithAPointWhateverTheLocale) {
  testing::ScopedCommaLocale comma;
  // Without a comma locale in force the cases below would pass for a reader that follows the
  // locale as well, and the test would prove nothing.
  ASSERT_TRUE(comma.active()) << "localedef could not make a comma locale";
  struct Case {
    const char* text;
    // "59,94" must give no request. A reader that stops at the comma would take 59 and could
    // choose another mode.
    std::optional<double> rate;
  } cases[] = {{"59.94", 59.94}, {"60", 60.0}, {"59,94", std::nullopt}, {"1e2", 100.0}};
  for (const auto& c : cases) {
    const auto request = HBDisplayHelper::modeRequest(
        {{"display_0_width", "1920"}, {"display_0_height", "1080"}, {"display_0_refreshrate", c.text}}, "display_0");
    EXPECT_EQ(request ? std::optional<double>(request->refreshRate) : std::nullopt, c.rate) << c.text;
  }
}

TEST_F(DisplayHelper, DescriptionsFollowTheMirrorAndTheCurrentMode) {
  auto h = helper();
  // Width, height and refresh rate are texts, the latter with a decimal, while the physical size,
  // the main screen mark and the entries of the resolution list are numbers; whoever reads the
  // description depends on these kinds.
  const json first = h.getDisplayDescription(63, "display_0_");
  EXPECT_EQ(first["display_0_mainscreen"], 1);
  EXPECT_EQ(first["display_0_refreshrate"], "60.0");
  EXPECT_EQ(first["display_0_width"], "1920");
  EXPECT_EQ(first["display_0_height"], "1080");
  EXPECT_EQ(first["display_0_id"], uuid(63));
  EXPECT_EQ(first["display_0_physical_width"], 600.0);
  EXPECT_EQ(first["display_0_mirror"], 0);
  ASSERT_EQ(first["display_0_available_resolutions"].size(), 6u);
  EXPECT_EQ(first["display_0_available_resolutions"][3],
            json({{"w", 1920}, {"h", 1080}, {"pw", 1920}, {"ph", 1080}, {"r", 59.94}}));

  backend_.displays[1].mirrors = 63;
  // Without a current mode the description leaves out size, refresh rate and also the list of
  // resolutions, though the fake still offers modes for this display.
  backend_.displays[1].current.reset();
  const json second = h.getDisplayDescription(64, "display_1_");
  EXPECT_EQ(second["display_1_mirrors_screen"], uuid(63));
  EXPECT_FALSE(second.contains("display_1_mirror"));
  EXPECT_FALSE(second.contains("display_1_available_resolutions"));
  EXPECT_FALSE(second.contains("display_1_width"));
  EXPECT_FALSE(second.contains("display_1_refreshrate"));

  const json profile = h.parseDisplayProfile();
  EXPECT_EQ(profile["display_0_name"], "Office 24");
  EXPECT_EQ(profile["display_1_name"], "DP-2");
  // The mirroring display reports the screen it mirrors; y counts upwards from the main display.
  EXPECT_EQ(profile["display_1_origin_x"], 0.0);
  EXPECT_EQ(profile["display_1_origin_y"], 0.0);
}

TEST_F(DisplayHelper, OriginsAreConvertedWithTheHeights) {
  const DisplayFrame main{0, 0, 1920, 1080};
  struct Case {
    DisplayFrame frame;
    double x, y;
  };
  // Display-server frames (y downwards) and the same places counted upwards from the main
  // display's lower left.
  const Case cases[] = {
      {{0, 0, 1920, 1080}, 0, 0},          {{1920, 0, 1280, 1024}, 1920, 56},
      {{0, 1080, 1280, 1024}, 0, -1024},    // below the main display
      {{0, -768, 1024, 768}, 0, 1080},      // above it
      {{-1024, 312, 1024, 768}, -1024, 0},  // left, bottoms level
  };
  for (const auto& c : cases) {
    // The new y is the main height less the frame's lower edge: for the second case 1080 - (0 +
    // 1024) = 56, for the one below 1080 - (1080 + 1024) = -1024, for the one on the left 1080 -
    // (312 + 768) = 0. x stays as it is.
    const auto [x, y] = HBDisplayHelper::toWindowSystem(c.frame, main);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y) << c.frame.x << "," << c.frame.y;
    // The way back needs the height of the frame as well, because y names the upper edge in one
    // system and the lower edge in the other: 1080 - 56 - 1024 = 0.
    const auto [bx, by] = HBDisplayHelper::toDisplayServer(x, y, c.frame.height, main);
    EXPECT_EQ(bx, c.frame.x);
    EXPECT_EQ(by, c.frame.y);
  }
}

TEST_F(DisplayHelper, ASavedArrangementIsRestoredAfterDisplaysMoved) {
  auto h = helper();
  backend_.displays[1].frame = {0, 1080, 1280, 1024};  // below the main display
  backend_.displays[1].current = 0;
  h.saveArrangement();
  // std::get throws if decoding gave something other than an arrangement, so a file that cannot be
  // read back fails the test here.
  const auto saved = std::get<ScreenArrangement>(decodeScreenArrangement([&] {
    std::ifstream in(dir_ / "settings" / "ScreenArrangement.plist");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }()));
  EXPECT_EQ(saved.displayCount, 2);
  EXPECT_EQ(saved.entries.at("12345678#Office 24#"), (std::vector<double>{0, 0, 1920, 1080, 0, 1920, 1080, 60}));
  // The origin is saved counted upwards, as -1024, although the display server had it at y 1080.
  // The "0#DP-2#" key comes from the connector, so a display without EDID is found again only on
  // the same port.
  EXPECT_EQ(saved.entries.at("0#DP-2#"), (std::vector<double>{0, -1024, 1280, 1024, 0, 1280, 1024, 60}));
  EXPECT_EQ(saved.mirror.at("0#DP-2#"), "none");

  // Someone moves the second display to the right and changes its mode.
  backend_.displays[1].frame = {1920, 0, 1024, 768};
  backend_.displays[1].current = 1;
  backend_.calls.clear();
  h.loadArrangement();
  // Display 63 has not changed and is left alone. For 64 the saved y is turned back with the saved
  // height: 1080 + 1024 - 1024 = 1080. With the present height of 768 it would be 1336, in the
  // wrong place. Mode and origin go into one commit, so the display does not pass through a state
  // with just one of them.
  EXPECT_THAT(backend_.calls, ElementsAre("mode 64 1280x1024@60", "origin 64 0,1080", "commit"));
  EXPECT_EQ(backend_.displays[1].frame.y, 1080);
  // As it was: nothing more to change.
  backend_.calls.clear();
  h.loadArrangement();
  // Not even an empty configuration is committed, so loading again when all is in place does not
  // disturb the screens.
  EXPECT_TRUE(backend_.calls.empty());
  EXPECT_EQ(settings::rebootCount.get(), 0u);
}

TEST_F(DisplayHelper, FilesThatAreNoArrangementChangeNothing) {
  auto h = helper();
  try {
    // There is no file yet. This case has its own error kind, apart from a file that is there but
    // holds something else.
    h.loadArrangement();
    FAIL();
  } catch (const HBDisplayHelper::Error& error) {
    EXPECT_EQ(error.kind(), HBDisplayHelper::ErrorKind::couldNotFindFile);
  }
  std::filesystem::create_directories(dir_ / "settings");
  // A well-formed property list without an arrangement in it is invalid. It must not be taken for
  // an arrangement whose displays are missing, or the player would be scheduled to power off.
  std::ofstream(dir_ / "settings" / "ScreenArrangement.plist")
      << R"(<?xml version="1.0"?><plist version="1.0"><dict><key>About</key><string>Other</string></dict></plist>)";
  try {
    h.loadArrangement();
    FAIL();
  } catch (const HBDisplayHelper::Error& error) {
    EXPECT_EQ(error.kind(), HBDisplayHelper::ErrorKind::invalidFile);
  }
  EXPECT_TRUE(backend_.calls.empty());
  EXPECT_TRUE(scheduled_.empty());
}

TEST_F(DisplayHelper, AMissingDisplayPowersOffABoundedNumberOfTimes) {
  auto h = helper();
  h.saveArrangement();
  backend_.displays.pop_back();
  settings::rebootCount.set(0);

  // The saved file names two displays and one is online, so a shutdown is set for 120 s from now.
  // The count of reboots stays at 0 until that action runs.
  h.loadArrangement();
  ASSERT_EQ(scheduled_.size(), 1u);
  EXPECT_EQ(scheduled_[0].first, 120s);
  EXPECT_EQ(h.secondsUntilShutdown(), 120.0);
  // A second load while waiting only logs how long is left.
  clock_.advance(30s);
  h.loadArrangement();
  EXPECT_EQ(scheduled_.size(), 1u);
  EXPECT_EQ(h.secondsUntilShutdown(), 90.0);
  clock_.advance(90s);
  // Runs the queued action by hand after 30 + 90 = 120 s. It sets the wake alarm before powering
  // off, as afterwards nothing could set it, and it also saves the logs and raises the count.
  scheduled_[0].second();
  EXPECT_THAT(power_.calls, ElementsAre("wake +4min", "poweroff"));  // 120 s went by; the wake is 2 min on
  EXPECT_EQ(settings::rebootCount.get(), 1u);
  EXPECT_EQ(logsSaved_, 1);

  // The display comes back in time: the pending shutdown is void and the count starts anew.
  scheduled_.clear();
  // A new helper has no pending shutdown of its own, but it reads the count of 1 left in the
  // settings by the first one.
  auto again = helper();
  again.loadArrangement();
  ASSERT_EQ(scheduled_.size(), 1u);
  backend_.displays.push_back(FakeDisplayBackend::Display{});
  backend_.displays.back().id = 64;
  // With no EDID, the same connector is what makes this new entry the saved display "0#DP-2#"
  // again; with another one it would still count as missing.
  backend_.displays.back().connector = "DP-2";
  backend_.displays.back().modes = {mode(1280, 1024, 60, 11)};
  backend_.displays.back().frame = {1920, 0, 1280, 1024};
  again.loadArrangement();
  EXPECT_EQ(again.secondsUntilShutdown(), std::nullopt);
  EXPECT_EQ(settings::rebootCount.get(), 0u);
  power_.calls.clear();
  // The action is already queued and cannot be taken back, so it has to notice by itself that its
  // shutdown was called off, and then do nothing.
  scheduled_[0].second();
  EXPECT_TRUE(power_.calls.empty());

  // After six shutdowns in a row within the hour, none more; an hour later the count starts anew.
  backend_.displays.pop_back();
  // Six is the limit and the last reboot was 30 minutes ago, so a display that is gone for good
  // does not keep the player switching off and on.
  settings::rebootCount.set(6);
  settings::lastReboot.set(clock_.now() - 30min);
  scheduled_.clear();
  helper().loadArrangement();
  EXPECT_TRUE(scheduled_.empty());
  settings::lastReboot.set(clock_.now() - 61min);
  // At 61 minutes the hour is over: the count goes back to 0 and one shutdown is scheduled. The
  // count is still 0 afterwards because the queued action has not run. The helper is a temporary
  // that ends with this statement, so the test looks just at the queue.
  helper().loadArrangement();
  EXPECT_EQ(scheduled_.size(), 1u);
  EXPECT_EQ(settings::rebootCount.get(), 0u);
}

}  // namespace
}  // namespace oblanto
