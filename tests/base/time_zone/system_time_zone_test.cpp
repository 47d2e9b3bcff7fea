/*
 * Checks three places that can name the system's time zone: the TZ variable, the target of a
 * localtime link and a timezone file. Each test sets up its own environment or temporary directory
 * and reads it through one function. Where there is nothing to use, the result is nullopt and not
 * an empty string.
 */
#include "base/time_zone/system_time_zone.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

TEST(SystemTimeZone, TzVariableComesRawAndOnlyWhenSet) {
  {
    ScopedEnv tz("TZ", ":Asia/Tokyo");
    EXPECT_EQ(system_time_zone::tzVariable(), ":Asia/Tokyo");
  }
  {
    // Set but empty gives the same nullopt as not set at all, so a caller has one case to handle.
    ScopedEnv tz("TZ", "");
    EXPECT_EQ(system_time_zone::tzVariable(), std::nullopt);
  }
  {
    ScopedEnv tz("TZ", std::nullopt);
    EXPECT_EQ(system_time_zone::tzVariable(), std::nullopt);
  }
}

TEST(SystemTimeZone, LocaltimeTargetIsWhereTheLinkPoints) {
  TempDir dir;
  fs::create_symlink("../usr/share/zoneinfo/Europe/Berlin", dir / "localtime");  // need not resolve
  EXPECT_EQ(system_time_zone::localtimeTarget(dir / "localtime"), "../usr/share/zoneinfo/Europe/Berlin");

  std::ofstream(dir / "copied") << "TZif";  // a copied zone file is no link
  EXPECT_EQ(system_time_zone::localtimeTarget(dir / "copied"), std::nullopt);
  EXPECT_EQ(system_time_zone::localtimeTarget(dir / "missing"), std::nullopt);
}

TEST(SystemTimeZone, TimezoneFileGivesItsFirstWord) {
  TempDir dir;
  std::ofstream(dir / "timezone") << "  America/Chicago\nignored\n";
  EXPECT_EQ(system_time_zone::timezoneFileName(dir / "timezone"), "America/Chicago");

  // A lone line break holds no word, which counts like a missing file.
  std::ofstream(dir / "empty") << "\n";
  EXPECT_EQ(system_time_zone::timezoneFileName(dir / "empty"), std::nullopt);
  EXPECT_EQ(system_time_zone::timezoneFileName(dir / "missing"), std::nullopt);
}

}  // namespace
}  // namespace oblanto
