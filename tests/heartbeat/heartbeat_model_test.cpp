/*
 * Checks the arithmetic that paces the heartbeat and the building of the signed bodies it sends.
 * The timing tests run inputs against fixed results, with NaN, infinity and huge intervals among
 * them. The request tests hand in a signer that keeps a copy of the bytes it was given, then
 * compare that copy with the text in the finished body, so a body that differs from what was
 * signed fails without any real key.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "heartbeat/model/heartbeat_timing.h"
#include "heartbeat/model/signed_request.h"

namespace oblanto {
namespace {

struct SleepCase {
  std::int64_t cycleMs;
  double interval;
  std::int64_t expectedSleepMs;
};

TEST(HeartbeatTiming, SleepIsIntervalMinusCycle) {
  // The cycle time comes off the interval: 30 s less 12300 ms leaves 17700 ms, and a cycle of
  // 45000 ms leaves 0, not a negative sleep. An interval of 1e300 s is capped at 86400000 ms, one
  // day, and NaN counts as 30 s.
  for (auto c : {SleepCase{45000, 30, 0}, SleepCase{12300, 30, 17700}, SleepCase{0, 30, 30000},
                 SleepCase{30000, 30, 0}, SleepCase{1000, 5, 4000}, SleepCase{0, 1e300, 86400000},
                 SleepCase{0, std::nan(""), 30000}, SleepCase{0, -4, 0}}) {
    EXPECT_EQ(remainingSleep(1'000'000, 1'000'000 + c.cycleMs, c.interval).count(), c.expectedSleepMs)
        << c.cycleMs << " ms of " << c.interval << " s";
  }
}

TEST(HeartbeatTiming, ServerFrequencyIsFilteredAndFloored) {
  EXPECT_EQ(acceptedHeartbeatFrequency(60), 60.0);
  EXPECT_EQ(acceptedHeartbeatFrequency(0.2), 1.0);
  EXPECT_EQ(acceptedHeartbeatFrequency(0), 1.0);
  // A negative number, NaN and infinity are refused with no value, whereas 0 and 0.2 above are
  // raised to 1.
  EXPECT_FALSE(acceptedHeartbeatFrequency(-1));
  EXPECT_FALSE(acceptedHeartbeatFrequency(std::nan("")));
  EXPECT_FALSE(acceptedHeartbeatFrequency(std::numeric_limits<double>::infinity()));
}

TEST(HeartbeatTiming, ScreenshotCounterGivesOneShotPerHalfHour) {
  std::int64_t counter = 0;
  counter = countDownScreenshotWait(counter, 30);
  EXPECT_TRUE(screenshotDue(counter));  // first heartbeat after start
  counter = kScreenshotFrequency;
  int beats = 0;
  // The cap of 1000 beats makes a counter that never falls due fail the check below instead of
  // hanging; 60 beats of 30 s are the 1800 s of half an hour.
  do {
    counter = countDownScreenshotWait(counter, 30);
    ++beats;
  } while (!screenshotDue(counter) && beats < 1000);
  EXPECT_EQ(beats, 60);
  // The interval loses its fraction before the subtraction: 29.9 becomes 29 and 100 - 29 is 71,
  // whereas cutting the difference 70.1 would give 70.
  EXPECT_EQ(countDownScreenshotWait(100, 29.9), 71);  // cut towards zero
  EXPECT_EQ(countDownScreenshotWait(100, std::nan("")), 100);
  EXPECT_LT(countDownScreenshotWait(0, 1e300), 0);  // saturates, no overflow
}

TEST(SignedRequest, SignsTheExactPayloadText) {
  std::string signedBytes;
  Signer signer = [&](std::string_view bytes) -> std::optional<std::string> {
    signedBytes = bytes;
    return std::string("sig");
  };
  auto body = buildSignedRequest("SER1", "not_needed", signer);
  ASSERT_TRUE(body);
  EXPECT_EQ(signedBytes, "not_needed");
  // The signature travels as Base64: "c2ln" stands for the three bytes "sig" that the signer
  // returned.
  EXPECT_EQ(toJson(*body), (nlohmann::json{{"login", "SER1"}, {"payload", "not_needed"}, {"signature", "c2ln"}}));
  EXPECT_FALSE(buildSignedRequest("SER1", "x", [](std::string_view) { return std::optional<std::string>{}; }));
}

TEST(SignedRequest, HeartbeatObjectAndBody) {
  HeartbeatContent content;
  // The monitoring data brings a "log" entry of its own, which must not pass for the log lines in
  // content.logs.
  content.monitoring = {{"timenow", 1700000000000}, {"cpu_idle", 93.5}, {"log", "stale"}};
  auto object = makeHeartbeatObject(content);
  EXPECT_FALSE(object.contains("log"));  // no logs: no key at all
  EXPECT_EQ(object["tasks"], nlohmann::json::object());
  EXPECT_EQ(object["delta"], false);
  content.logs = nlohmann::json::array({{{"message", "m"}}});
  content.delta = true;
  object = makeHeartbeatObject(content);
  EXPECT_EQ(object["log"].size(), 1u);
  EXPECT_EQ(object["delta"], true);

  std::string signedBytes;
  Signer signer = [&](std::string_view bytes) -> std::optional<std::string> {
    signedBytes = bytes;
    return std::string("s");
  };
  auto body = buildHeartbeatBody("SER1", std::nullopt, object, signer);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->fields.size(), 3u);  // no public key: login, heartbeat, signature
  EXPECT_EQ(body->fields.at("heartbeat"), signedBytes);
  EXPECT_EQ(nlohmann::json::parse(body->fields.at("heartbeat")), object);
  EXPECT_EQ(body->heartbeatBytes, signedBytes.size());
  body = buildHeartbeatBody("SER1", std::string("PEM"), object, signer);
  EXPECT_EQ(body->fields.at("public_key"), "PEM");

  // Bytes that are not UTF-8 (an object store's error text in a task message, say) do not
  // silence the heartbeat: the body goes out, signed, with U+FFFD in their place.
  std::string error;
  // Each invalid byte becomes one mark: \xff and \xfe give two, and the lone \xC3, a two-byte
  // sequence cut short, gives the third.
  nlohmann::json broken = {{"tasks", {{"t1", {{"message", std::string("Error while downloading \xff\xfe: ") + "\xC3"}}}}},
                           {"name", std::string("\xff")}};
  body = buildHeartbeatBody("SER1\x80", std::nullopt, broken, signer, &error);
  ASSERT_TRUE(body) << error;
  EXPECT_EQ(body->fields.at("heartbeat"), signedBytes);
  const auto sent = nlohmann::json::parse(body->fields.at("heartbeat"));
  EXPECT_EQ(sent["tasks"]["t1"]["message"], "Error while downloading \xEF\xBF\xBD\xEF\xBF\xBD: \xEF\xBF\xBD");
  EXPECT_EQ(sent["name"], "\xEF\xBF\xBD");
  EXPECT_EQ(body->fields.at("login"), "SER1\xEF\xBF\xBD");
  // dump() throws on invalid UTF-8 by default, so this holds only if the login was repaired as
  // well as the heartbeat text.
  EXPECT_NO_THROW(toJson(body->fields).dump());

  // Nothing the builder meets ends the heartbeat: a signer that throws gives no body this beat.
  Signer throwing = [](std::string_view) -> std::optional<std::string> { throw std::runtime_error("no key"); };
  EXPECT_FALSE(buildHeartbeatBody("SER1", std::nullopt, object, throwing, &error));
  EXPECT_EQ(error, "no key");
}

}  // namespace
}  // namespace oblanto
