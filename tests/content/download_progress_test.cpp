/*
 * Pins the numbers and texts behind a download without a server: when progress is reported and
 * with what speed, how the credentials form is encoded, and which answers are accepted. Times are
 * passed in as arguments, so thirteen seconds of progress take no real time. The decoding tests
 * set a good text beside bad ones that must be refused.
 */
#include <gtest/gtest.h>

#include "content/model/credentials_request.h"
#include "content/model/download_progress.h"

namespace oblanto {
namespace {

using namespace std::chrono;

TEST(DownloadProgress, ReportsOnEachWholePercentOrAfterFiveSeconds) {
  DownloadProgressTracker tracker;
  const TimePoint t0 = TimePoint(seconds(1'700'000'000));
  tracker.startRun(t0);
  // 1000 bytes in all over two transfers.
  auto first = tracker.update(1, 5, 1000, t0 + seconds(1));  // 0 % -> 0 %: nothing
  EXPECT_FALSE(first);
  // The second argument is the transfer's own total so far, not an increase: 5 and 10 make 15 of
  // 1000 bytes, which rounds down to 1 %.
  auto second = tracker.update(2, 10, 1000, t0 + seconds(2));  // 1 %
  ASSERT_TRUE(second);
  EXPECT_EQ(second->percent, 1);
  EXPECT_DOUBLE_EQ(second->speed, 7.5);  // 15 bytes in 2 s since the start of the run
  ASSERT_TRUE(second->finishTime);
  // 985 bytes remain, and at 7.5 bytes per second they take about 131 s from the time of this
  // update.
  EXPECT_DOUBLE_EQ(*second->finishTime, 1'700'000'002.0 + 985.0 / 7.5);
  EXPECT_EQ(second->message.rfind("Download is at: 1%, estimated finish time: 2023-11-14 22:", 0), 0u)
      << second->message;
  EXPECT_FALSE(tracker.update(2, 11, 1000, t0 + seconds(6)));  // same percent, 4 s later
  // The five seconds count from the last report at 2 s, not from the silent update at 6 s.
  auto stale = tracker.update(2, 11, 1000, t0 + seconds(7));   // 5 s later
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->percent, 1);
  auto idle = tracker.update(2, 11, 1000, t0 + seconds(12));  // no new bytes
  ASSERT_TRUE(idle);
  // Speed covers the time since the last report. With no new bytes it is 0, and no finish time can
  // be worked out.
  EXPECT_EQ(idle->speed, 0);
  EXPECT_FALSE(idle->finishTime);
  EXPECT_NE(idle->message.find("estimated finish time: unknown"), std::string::npos);
  // 2000 replaces the 5 of transfer 1, so 2011 of 1000 bytes give 201 %: the value is not capped.
  auto over = tracker.update(1, 2000, 1000, t0 + seconds(13));  // grew after the listing
  ASSERT_TRUE(over);
  EXPECT_EQ(over->percent, 201);
  EXPECT_EQ(tracker.downloadedBytes(), 2011);
  tracker.reset();
  EXPECT_EQ(tracker.downloadedBytes(), 0);
  // An empty total counts as complete, with no division by zero.
  EXPECT_EQ(wholePercent(0, 0), 100);
}

TEST(CredentialsForm, EncodesFieldsInOrderWithTheKeptCharacters) {
  // The signature is given first but comes out last. "/" and "?" stay as they are, while "+", "="
  // and the space are escaped.
  EXPECT_EQ(formUrlEncode({{"signature", "ab+/="}, {"login", "C02 X"}, {"payload", "{\"contentgroup\":\"g/1?\"}"}}),
            "login=C02%20X&payload=%7B%22contentgroup%22%3A%22g/1?%22%7D&signature=ab%2B/%3D");
  EXPECT_EQ(credentialsPayloadText("contentgroup", "G 1"), "{\"contentgroup\":\"G 1\"}");
  // These bytes are not valid UTF-8, so no JSON text can be made of them.
  EXPECT_FALSE(credentialsPayloadText("sync", std::string("\xff\xfe", 2)));
}

TEST(CredentialsAnswer, DecodesOnlyAllTextAnswers) {
  auto ok = decodeCredentialsAnswer(R"({"payload":"{}","other":"x"})");
  ASSERT_TRUE((std::holds_alternative<std::map<std::string, std::string>>(ok)));
  // One value that is not text spoils the whole answer, even in a field other than the payload.
  for (const char* bad : {R"({"payload":"{}","n":1})", R"({"payload":null})", "[1]", "not json"})
    EXPECT_TRUE(std::holds_alternative<std::string>(decodeCredentialsAnswer(bad))) << bad;

  auto creds = credentialsFromPayload(R"({"key":"K","secret":"S","token":"T","expires":"2025-01-31T17:45:12.345Z"})");
  ASSERT_TRUE(creds);
  EXPECT_EQ(creds->accessKeyId, "K");
  EXPECT_EQ(creds->sessionToken, "T");
  for (const char* bad : {R"({"secret":"S","token":"T","expires":"2025-01-31T17:45:12.345Z"})",
                          R"({"key":"K","secret":"S","token":"T","expires":"2025-01-31T17:45:12Z"})",
                          R"({"key":1,"secret":"S","token":"T","expires":"2025-01-31T17:45:12.345Z"})", "[]", "x"})
    EXPECT_FALSE(credentialsFromPayload(bad)) << bad;
  auto location = groupLocationFromPayload(R"({"region":"eu-west-1","folder":"f","bucket":"b"})");
  ASSERT_TRUE(location);
  EXPECT_EQ(location->bucket, "b");
  EXPECT_FALSE(groupLocationFromPayload(R"({"region":"eu-west-1","folder":"f"})"));
}

}  // namespace
}  // namespace oblanto
