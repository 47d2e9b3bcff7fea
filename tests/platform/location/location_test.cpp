// The position from Qt Positioning's NMEA plugin replaying a file the test writes: the fix as
// the file gives it, nothing while the setting keeps a registered player from asking, and no
// position (and no crash) from a broken file; the town of the fix from the offline city database.
#include "platform/location/hb_location_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <fstream>

#include "support/event_loop_wait.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using oblanto::testing::ScopedEnv;
using oblanto::testing::spinUntil;
using oblanto::testing::TempDir;

// "$<body>*<checksum>": the checksum is the XOR of the body's bytes.
std::string sentence(const std::string& body) {
  unsigned char sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// Fixes one second apart at 48°07.038' N, 11°31.000' E.
std::string recording() {
  std::string text;
  for (int s = 19; s < 40; ++s) {
    const std::string time = "1235" + std::to_string(s);
    text += sentence("GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    text += sentence("GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
  }
  return text;
}


class Location : public ::testing::Test {
 protected:
  void configure(const std::string& nmea, const std::string& settings) {
    std::ofstream(home_ / "fix.nmea", std::ios::binary) << nmea;
    std::ofstream(home_ / "managed.json") << R"({"nmea.source": "file://)" + (home_ / "fix.nmea").string() + R"("})";
    std::filesystem::create_directories(home_ / "config");
    std::ofstream(home_ / "config" / "settings.json") << settings;
  }
  TempDir home_;
  ScopedEnv env_{"OBLANTO_HOME", home_.path().string()};
  ScopedEnv managed_{"OBLANTO_MANAGED_CONFIG", (home_ / "managed.json").string()};
};

TEST_F(Location, TheFixOfTheNmeaSource) {
  configure(recording(), R"({"RegisteredBefore": true, "activateGeolocation": true})");
  HBLocationService service;
  ASSERT_TRUE(service.updating());
  ASSERT_TRUE(spinUntil([&] { return service.lastLocation().has_value(); }, 30000));
  EXPECT_NEAR(service.lastLocation()->latitude, 48 + 7.038 / 60, 1e-6);
  EXPECT_NEAR(service.lastLocation()->longitude, 11 + 31.0 / 60, 1e-6);
  // The town is the nearest city of the offline database.
  EXPECT_EQ(service.getCurrentLocality().value_or("(none)"), "Munich");
}

TEST_F(Location, ARegisteredPlayerWithTheSettingOffDoesNotStart) {
  configure(recording(), R"({"RegisteredBefore": true, "activateGeolocation": false})");
  HBLocationService service;
  EXPECT_FALSE(service.updating());
  EXPECT_FALSE(service.lastLocation());
  // The setting turned on: the next start of the updates starts them.
  std::ofstream(home_ / "config" / "settings.json") << R"({"RegisteredBefore": true, "activateGeolocation": true})";
  service.startLocationUpdates();
  EXPECT_TRUE(service.updating());
}

TEST_F(Location, APlayerNeverRegisteredStartsAtOnce) {
  configure(recording(), R"({"activateGeolocation": false})");
  HBLocationService service;
  EXPECT_TRUE(service.updating());
}

TEST_F(Location, ABrokenRecordingGivesNoPosition) {
  configure("$GPRMC,garbage*00\r\n\xff\xfe not nmea at all\r\n$GPGGA,,,,,,0,,,,,,,,*66\r\n",
            R"({"RegisteredBefore": true, "activateGeolocation": true})");
  HBLocationService service;
  spinUntil([] { return false; }, 2000);
  EXPECT_FALSE(service.lastLocation());
}

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
