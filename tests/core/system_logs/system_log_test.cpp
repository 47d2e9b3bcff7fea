/*
 * Checks the JSON text form of system log records in both directions. Encoding gives one compact
 * array with a fixed key order, and decoding gives back equal records. A bad entry is dropped and
 * the rest of the array still decodes, while text that is no array gives no result at all.
 */
#include <gtest/gtest.h>

#include "base/uuid.h"
#include "core/system_logs/system_log.h"

namespace oblanto {
namespace {

TEST(SystemLog, EncodesItsKeysInOrderAndLeavesOutAnAbsentComponent) {
  // The fractions .5 and .25 are exact in binary, so the time stamps can be compared as text and
  // again after the round trip.
  const SystemLog with{LogLevel::alert, "display lost", std::string("display"), 1714557600123.5, makeUuidV4()};
  const SystemLog without{LogLevel::notice, "no internet", std::nullopt, 1714557600000.25, makeUuidV4()};
  const std::string text = encodeSystemLogs({with, without});
  EXPECT_EQ(text.find("\n"), std::string::npos) << "compact";
  // The uuids are new in each run, so the text is checked in two pieces around the first one. The
  // key order can only be seen in the text, since a parsed nlohmann::json object sorts its keys.
  EXPECT_EQ(text.rfind(R"([{"severity":"alert","message":"display lost","timestamp":1714557600123.5,"uuid":")", 0), 0u)
      << text;
  EXPECT_NE(text.find(R"(,"component":"display"},{"severity":"notice")"), std::string::npos) << text;
  const auto second = nlohmann::json::parse(text)[1];
  EXPECT_FALSE(second.contains("component"));

  const auto decoded = decodeSystemLogs(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->skipped, 0u);
  EXPECT_EQ(decoded->logs, (std::vector<SystemLog>{with, without}));
}

TEST(SystemLog, DecodingRejectsBadRecordsOneByOne) {
  const char* good = R"({"severity":"failure","message":"m","timestamp":1,"uuid":"0a1b2c3d-0000-4000-8000-00000000abcd"})";
  const std::vector<std::pair<std::string, bool>> cases = {
      {good, true},
      {R"({"severity":"warning","message":"m","timestamp":1,"uuid":"0A1B2C3D-0000-4000-8000-00000000ABCD"})", false},
      {R"({"severity":"notice","timestamp":1,"uuid":"0A1B2C3D-0000-4000-8000-00000000ABCD"})", false},
      {R"({"severity":"notice","message":"m","timestamp":"1","uuid":"0A1B2C3D-0000-4000-8000-00000000ABCD"})", false},
      {R"({"severity":"notice","message":"m","timestamp":1,"uuid":"not-a-uuid"})", false},
      {R"({"severity":"notice","message":"m","timestamp":1,"uuid":"0A1B2C3D-0000-4000-8000-00000000ABCD","component":3})", false},
      {R"("text")", false},
  };
  for (const auto& [entry, valid] : cases) {
    // Each entry is the sole element of an array, so a bad one gives a result with zero records,
    // not a missing result.
    auto decoded = decodeSystemLogs("[" + entry + "]");
    ASSERT_TRUE(decoded) << entry;
    EXPECT_EQ(decoded->logs.size(), valid ? 1u : 0u) << entry;
  }
  // The good record's uuid is written in lower case; decoding turns it into upper case.
  EXPECT_EQ(decodeSystemLogs(std::string("[") + good + "]")->logs[0].uuid, "0A1B2C3D-0000-4000-8000-00000000ABCD");
  EXPECT_EQ(decodeSystemLogs("{}"), std::nullopt);
  EXPECT_EQ(decodeSystemLogs("[{"), std::nullopt);
}

}  // namespace
}  // namespace oblanto
