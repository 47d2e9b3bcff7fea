/*
 * Pins down the JSON a player exchanges with an ad exchange: reading manifests and answers,
 * writing bidding and proof-of-play bodies, formatting play ids and timestamps, sorting files by
 * MIME type, and queueing proofs of play that wait to be sent. Readers take the raw body text and
 * give an optional, so malformed input shows as an empty value. Bodies the player writes are
 * parsed back and compared with the struct they came from. The tests share no state and use fixed
 * moments, so results do not depend on order or on today's date.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>

#include "base/model/time_zone.h"
#include "programmatic/model/viooh_media_kind.h"
#include "programmatic/model/viooh_messages.h"
#include "programmatic/model/viooh_pending_pops.h"

namespace oblanto {
namespace {

using nlohmann::json;

struct ReadCase {
  const char* name;
  std::string body;
  bool reads;
  std::function<void(const std::string&)> check;  // on the body, when it reads
};

// One member of the wrong type deep inside a file entry rejects the whole manifest, whereas null,
// absent or unknown members of an entry do not. The data and attributes objects are required;
// files is not, and without it the model's attributes stay empty.
TEST(VioohMessages, EachMessageReadsOrFailsAsAWhole) {
  const ReadCase cases[] = {
      {"manifest with files",
       R"({"data":{"id":"m","type":"creatives","attributes":{"files":{"c1":{"path":"https://cdn.example/a/b.mp4",
       "atomic":true,"checksum":"abc","id":"c1","time":"2026-01-01","isDir":false,"extra":1}}}}})",
       true,
       [](const std::string& b) {
         auto m = readVioohCreatives(b);
         ASSERT_TRUE(m->attributes);
         const auto& f = *m->attributes->at("c1");
         EXPECT_EQ(f.path, "https://cdn.example/a/b.mp4");
         EXPECT_EQ(f.atomic, true);
         EXPECT_EQ(f.checksum, "abc");
         EXPECT_EQ(f.isDir, false);
         // The entry gives no type, and the reader does not derive one from the .mp4 ending of the
         // path.
         EXPECT_EQ(f.type, MediaTypeEnum::NONE);
         EXPECT_FALSE(f.localPath);
       }},
      {"manifest without files", R"({"data":{"attributes":{}}})", true,
       [](const std::string& b) { EXPECT_FALSE(readVioohCreatives(b)->attributes); }},
      {"manifest with null members", R"({"data":{"id":null,"attributes":{"files":{"c":{"path":null}}}}})", true,
       [](const std::string& b) { EXPECT_FALSE(readVioohCreatives(b)->attributes->at("c")->path); }},
      {"manifest without data", R"({"attributes":{}})", false, nullptr},
      {"manifest without attributes", R"({"data":{"id":"m"}})", false, nullptr},
      {"manifest with atomic as text", R"({"data":{"attributes":{"files":{"c":{"atomic":"true"}}}}})", false, nullptr},
      {"manifest with a number for a path", R"({"data":{"attributes":{"files":{"c":{"path":5}}}}})", false, nullptr},
      {"manifest with files as a list", R"({"data":{"attributes":{"files":[]}}})", false, nullptr},
      {"manifest not JSON", "<html>", false, nullptr},
      {"manifest a list", "[]", false, nullptr},
  };
  for (const auto& c : cases) {
    std::string failure;
    EXPECT_EQ(readVioohCreatives(c.body, &failure).has_value(), c.reads) << c.name << ": " << failure;
    // A rejected body must also give a reason through the out parameter.
    if (!c.reads) {
      EXPECT_FALSE(failure.empty()) << c.name;
    }
    // Calling an empty std::function throws, so rows without a check stop at the comparison above.
    if (c.reads && c.check) c.check(c.body);
  }

  struct AnswerCase {
    std::string body;
    bool bid, pop;
  };
  // Both readers get the same body, and each minds only its own members: a numeric id fails the
  // bid but not the proof of play, and a numeric status does the reverse. An empty object passes
  // both, as no member of an answer is required.
  const AnswerCase answers[] = {
      {"{}", true, true},
      {R"({"id":"c1","fileLocation":"https://x/y.png","creativeType":"image","dealId":"d","transactionID":"t"})", true,
       true},
      {R"({"id":5})", false, true},
      {R"({"status":1})", true, false},
      {R"({"status":"OK","message":"fine"})", true, true},
      {"<html>", false, false},
      {"", false, false},
  };
  for (const auto& a : answers) {
    EXPECT_EQ(readVioohBiddingResponse(a.body).has_value(), a.bid) << a.body;
    EXPECT_EQ(readVioohProofOfPlayResponse(a.body).has_value(), a.pop) << a.body;
  }
  auto bid = readVioohBiddingResponse(
      R"({"id":"c1","fileLocation":"https://x/y.png","creativeType":"image","dealId":"d","transactionID":"t"})");
  EXPECT_EQ(*bid, (VioohBiddingResponse{"c1", "https://x/y.png", "image", "d", "t"}));

  // The request bodies read back with every member required.
  EXPECT_FALSE(readVioohBiddingBody(R"({"asset_uuid":"a","playId":"a_1","market":"m"})"));
  // A duration in quotes is rejected, not converted to a number.
  EXPECT_FALSE(readVioohBiddingBody(R"({"asset_uuid":"a","playId":"a_1","playDurationMillis":"7000","market":"m"})"));
  EXPECT_FALSE(readVioohProofOfPlayBody(R"({"timestamp":"t"})"));
}

TEST(VioohMessages, BodiesCarryTheExchangesNamesAndTypes) {
  VioohBiddingBody bid{"A1", vioohPlayId("A1", 1760000000.125), 7000, "VIOOH_EXTERNAL"};
  const json b = json::parse(vioohBiddingBodyJson(bid));
  EXPECT_EQ(b.size(), 4u);
  EXPECT_EQ(b["asset_uuid"], "A1");
  EXPECT_EQ(b["playId"], "A1_1760000000.125");
  // The JSON library compares 7000.0 and 7000 as equal, so the integer type needs a check of its
  // own.
  EXPECT_TRUE(b["playDurationMillis"].is_number_integer());
  EXPECT_EQ(b["playDurationMillis"], 7000);
  EXPECT_EQ(b["market"], "VIOOH_EXTERNAL");
  EXPECT_EQ(*readVioohBiddingBody(b.dump()), bid);
  // The shortest text that reads back as the same double.
  EXPECT_EQ(vioohPlayId("A", 0.1), "A_0.1");
  EXPECT_EQ(vioohPlayId("A", 1760000000.0), "A_1760000000.0");

  VioohProofOfPlayBody pop{"2026-01-01T00:00:00.000Z", "A1", "A1", "c1", 7900, "Missing ID", "t"};
  const json p = json::parse(vioohProofOfPlayJson(pop));
  // The proof goes out as a list of one, while its reader takes the bare object, hence p[0] below.
  ASSERT_TRUE(p.is_array());
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].size(), 7u);
  EXPECT_TRUE(p[0]["duration_millis"].is_number_integer());
  EXPECT_EQ(p[0]["duration_millis"], 7900);
  EXPECT_EQ(p[0]["digital_player_uuid"], p[0]["asset_uuid"]);
  EXPECT_EQ(*readVioohProofOfPlayBody(p[0].dump()), pop);
  // Texts from outside that are no UTF-8 are written replaced, never thrown.
  pop.creative_uuid = "\xff\xfe";
  // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, and the JSON library's default dump
  // throws on them.
  EXPECT_NO_THROW(vioohProofOfPlayJson(pop));
}

TEST(VioohMessages, TimestampsHaveMillisecondsAndTheLocalOffset) {
  using namespace std::chrono;
  // 2026-03-10 13:05:09.042 UTC (winter in both zones), and 2026-07-01 12:00:00.5 UTC (summer).
  const TimePoint winter = TimePoint(milliseconds(1773147909042));
  const TimePoint summer = TimePoint(milliseconds(1782907200500));
  struct Case {
    const char* zone;
    TimePoint at;
    const char* text;
  };
  // The March moment falls between two clock changes: New York went to summer time on 8 March 2026
  // and has -04:00, while Berlin changes on 29 March and still has +01:00. A zero offset is
  // written as Z.
  const Case cases[] = {
      {"Europe/Berlin", winter, "2026-03-10T14:05:09.042+01:00"},
      {"Europe/Berlin", summer, "2026-07-01T14:00:00.500+02:00"},
      {"America/New_York", winter, "2026-03-10T09:05:09.042-04:00"},
      {"America/New_York", summer, "2026-07-01T08:00:00.500-04:00"},
      {"UTC", winter, "2026-03-10T13:05:09.042Z"},
  };
  for (const auto& c : cases) {
    auto zone = TimeZone::named(c.zone);
    ASSERT_TRUE(zone) << c.zone;
    EXPECT_EQ(internetDateTimeMillis(c.at, zone->offsetAt(c.at)), c.text) << c.zone;
  }
  // Before 1970 and across a day change the fields stay right.
  EXPECT_EQ(internetDateTimeMillis(TimePoint(milliseconds(-1)), seconds(0)), "1969-12-31T23:59:59.999Z");
  // The offset is -19800 s, so midnight moves back to 18:30 the day before, and the sign covers
  // hours and minutes together: -05:30.
  EXPECT_EQ(internetDateTimeMillis(TimePoint(milliseconds(0)), seconds(-5 * 3600 - 1800)),
            "1969-12-31T18:30:00.000-05:30");
}

TEST(VioohMessages, MediaKindsFollowTheMimeType) {
  // An image type still counts with a parameter behind it, but the PDF type only when it stands
  // alone. Case matters, so Video/mp4 gives NONE.
  const std::pair<const char*, MediaTypeEnum> cases[] = {
      {"video/mp4", MediaTypeEnum::VIDEO},
      {"image/png; charset=binary", MediaTypeEnum::IMAGE},
      {"audio/mpeg", MediaTypeEnum::AUDIO},
      {"application/pdf", MediaTypeEnum::PDF},
      {"application/pdf; q=1", MediaTypeEnum::NONE},
      {"text/html", MediaTypeEnum::NONE},
      {"Video/mp4", MediaTypeEnum::NONE},
      {"", MediaTypeEnum::NONE},
  };
  for (const auto& [mime, kind] : cases) EXPECT_EQ(vioohMediaTypeForMimeType(mime), kind) << mime;
}

TEST(VioohPendingPops, KeepsAtMostFiveHundredForADayAndReadsBack) {
  using namespace std::chrono;
  const TimePoint start = TimePoint(hours(500000));
  VioohPendingPops pops;
  // The play id equals the second at which the entry was kept, so the front entry tells which ones
  // were dropped. With 502 added and 500 kept, the oldest two, 0 and 1, are gone.
  for (int i = 0; i < 502; ++i) {
    VioohPendingPop pop{"https://events.example/v1/events/pops/M", {}, start + seconds(i)};
    pop.body.play_id = std::to_string(i);
    pops.add(pop);
  }
  EXPECT_EQ(pops.size(), VioohPendingPops::kMaxEntries);
  EXPECT_EQ(pops.entries().front().body.play_id, "2");
  // Entry 10 is exactly 24 hours old here and stays: only entries older than a day expire.
  EXPECT_EQ(pops.dropExpired(start + hours(24) + seconds(10)), 8u);  // those kept at 2..9 s
  EXPECT_EQ(pops.entries().front().body.play_id, "10");

  std::size_t skipped = 0;
  const auto back = VioohPendingPops::fromJson(pops.toJson(), &skipped);
  EXPECT_EQ(skipped, 0u);
  EXPECT_EQ(back.entries(), pops.entries());
  // The first entry lacks keptAt and body, the second has a number for its url, and the third is
  // no object. Each is skipped and counted without failing the list.
  const auto broken = VioohPendingPops::fromJson(R"([{"url":"x"},{"url":1,"keptAt":2,"body":{}}, 5])", &skipped);
  EXPECT_TRUE(broken.empty());
  EXPECT_EQ(skipped, 3u);
  EXPECT_TRUE(VioohPendingPops::fromJson("not json").empty());
}

}  // namespace
}  // namespace oblanto
