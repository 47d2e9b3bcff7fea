#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/update/release_version.h"

namespace oblanto {
namespace {

int sign(int value) { return (value > 0) - (value < 0); }

// Each pair in both orders, and dpkg's own verdict on it where dpkg is at hand.
TEST(ReleaseVersion, OrderedAsDebianOrdersVersions) {
  struct Row {
    const char* a;
    const char* b;
    int order;
  } rows[] = {{"0.0.1", "0.1.0", -1},
              {"0.1.0", "0.1.0", 0},
              {"0.1.0", "0.1", 1},
              {"0.9", "0.10", -1},
              {"1.0", "1.00", 0},
              {"1.02", "1.2", 0},
              {"2.0.1", "2.0", 1},
              {"1.0~rc1", "1.0", -1},
              {"1.0~rc1", "1.0~rc2", -1},
              {"1.0~~", "1.0~", -1},
              {"1.0+build2", "1.0", 1},
              {"1.0a", "1.0", 1},
              {"1.0a", "1.0+", -1},
              {"1.0-2", "1.0-10", -1},
              {"1.0.0", "1.0-0", 1},
              {"10.0", "9.99.99", 1},
              {"", "0", 0},
              // A pre-release named with "-" comes before its release, as one with "~" does;
              // dpkg takes "-" for a package revision.
              {"0.1.0-rc1", "0.1.0", -2},
              {"0.1.0-rc1", "0.1.0-rc2", -2},
              {"0.1.0-beta", "0.1.0-rc1", -2},
              {"0.1.0-rc1", "0.0.9", 2}};
  const bool dpkg = std::filesystem::exists("/usr/bin/dpkg");
  for (const Row& row : rows) {
    // An order of two is one dpkg does not share.
    const int order = sign(row.order);
    EXPECT_EQ(sign(compareReleaseVersions(row.a, row.b)), order) << row.a << " vs " << row.b;
    EXPECT_EQ(sign(compareReleaseVersions(row.b, row.a)), -order) << row.b << " vs " << row.a;
    if (!dpkg || *row.a == '\0' || row.order != order) continue;
    const char* relation = row.order < 0 ? "lt" : row.order == 0 ? "eq" : "gt";
    const std::string command = std::string("dpkg --compare-versions '") + row.a + "' " + relation + " '" + row.b + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "dpkg disagrees: " << command;
  }
}

TEST(ReleaseVersion, OnlyATextThatBeginsWithADigitIsAVersion) {
  for (const char* text : {"0.1.0", "1", "2.0~rc1"}) EXPECT_TRUE(isReleaseVersion(text)) << text;
  for (const char* text : {"v0.0.1", "", "~1", "release-1.0", ".1"}) EXPECT_FALSE(isReleaseVersion(text)) << text;
}

}  // namespace
}  // namespace oblanto
