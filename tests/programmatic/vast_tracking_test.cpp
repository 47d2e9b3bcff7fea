// Which notices a VAST document and its creatives send, with which label and delay, and which
// addresses the player's network access rule keeps them from.
#include <gtest/gtest.h>

#include <QHostInfo>

#include <algorithm>

#include "core/network_access_rule.h"
#include "programmatic/model/vast_tracking.h"

namespace oblanto {
namespace {

// The rule the player hands in.
const VastAddressRule kPlayerRule = [](const std::string& address) {
  return isWebAddress(addressFromText(QString::fromStdString(address)));
};

using Event = Vast::TrackingEvent;

// The address ends in the type, and without further arguments the event has no offset at all,
// which is what a progress event without an offset needs.
Event event(std::string type, std::optional<double> time = std::nullopt, std::optional<double> percent = std::nullopt) {
  return {type, time, percent, "http://127.0.0.1/px/" + type};
}

// Sequence 0 and no media files: the notices under test depend only on the duration and the
// events.
Vast::Creative creative(std::optional<double> duration, std::vector<Event> events) {
  return {0, Vast::Creative::VastLinear{duration, std::move(events), std::nullopt}};
}

// Keeps label and delay in the order the notices were made, so the tables check the order too.
// Addresses are dropped.
std::vector<std::pair<std::string, double>> planned(const VastNotices& notices) {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& n : notices.notices) out.emplace_back(n.label, n.delay);
  return out;
}

TEST(VastTrackingTest, EventsAreDueAtTheirOffsets) {
  struct Case {
    std::string name;
    Vast::Creative creative;
    // The duration in seconds used when the creative has none of its own.
    double fallback;
    // When true, the fallback is not used, and a creative without its own duration sends nothing.
    bool demandOwn;
    std::vector<std::pair<std::string, double>> notices;
    std::vector<std::string> logLines;
  };
  // Delays are seconds from the start of the creative. For 20 s the quartiles fall on 5, 10 and
  // 15, and the fallback of 99 has no effect because the creative's own duration comes first. A
  // progress event at 10 percent of 30 s is due at 3, one with a time of 7 stays at 7. With no own
  // duration and a fallback of 12 the midpoint is at 6; if an own one is demanded, even "start" is
  // left out. Unknown types are logged, but events that lack a type or address vanish without a
  // line.
  const std::vector<Case> cases = {
      {"quartiles of 20 s",
       creative(20, {event("start"), event("creativeView"), event("firstQuartile"), event("midpoint"),
                     event("thirdQuartile"), event("complete")}),
       99,
       false,
       {{"start", 0},
        {"creativeView", 0},
        {"firstQuartile", 5},
        {"midpoint", 10},
        {"thirdQuartile", 15},
        {"complete", 20}},
       {}},
      {"progress by time and by percent",
       creative(30, {event("progress", 7.0), event("progress", std::nullopt, 10.0), event("progress")}),
       0,
       false,
       {{"progress", 7}, {"progress", 3}},
       {"VAST: Unhandled progres Type"}},
      {"progress outside the creative",
       creative(30, {event("progress", std::nullopt, -1.0), event("progress", std::nullopt, 150.0)}),
       0,
       false,
       {},
       {"VAST: progress offset outside 0% to 100%: -1.0%", "VAST: progress offset outside 0% to 100%: 150.0%"}},
      {"unknown and differently written types",
       creative(20, {event("skip"), event("Start"), event("complete")}),
       0,
       false,
       {{"complete", 20}},
       {"VAST: Unhandled timingEvent Type: skip", "VAST: Unhandled timingEvent Type: Start"}},
      {"the fallback duration", creative(std::nullopt, {event("midpoint")}), 12, false, {{"midpoint", 6}}, {}},
      {"own duration demanded", creative(std::nullopt, {event("start")}), 12, true, {}, {}},
      {"no event list", {0, Vast::Creative::VastLinear{20, std::nullopt, std::nullopt}}, 0, false, {}, {}},
      {"no linear", {0, std::nullopt}, 0, false, {}, {}},
      {"events without type or address",
       creative(20, {{std::nullopt, std::nullopt, std::nullopt, "http://127.0.0.1/px/x"},
                     {"start", std::nullopt, std::nullopt, std::nullopt}}),
       0,
       false,
       {},
       {}},
      {"addresses the player does not call",
       creative(20, {{"start", std::nullopt, std::nullopt, "file:///etc/passwd"},
                     {"complete", std::nullopt, std::nullopt, "javascript:alert(1)"}}),
       0,
       false,
       {},
       {"VAST: start address is no web address the player may call, not called: file:///etc/passwd",
        "VAST: complete address is no web address the player may call, not called: javascript:alert(1)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VastNotices notices = trackingNotices(c.creative, c.fallback, c.demandOwn, kPlayerRule);
    // Notices and log lines are both compared in full, so an unexpected extra line fails the case
    // as well.
    EXPECT_EQ(planned(notices), c.notices);
    EXPECT_EQ(notices.logLines, c.logLines);
  }
}

// Equal events are not merged: all thousand are the same "start", and each counts against the
// share.
TEST(VastTrackingTest, AThousandEventsSendAtMostTheDocumentsShare) {
  const VastNotices notices =
      trackingNotices(creative(20, std::vector<Event>(1000, event("start"))), 0, false, kPlayerRule);
  EXPECT_EQ(notices.notices.size(), kMaxVastNoticesPerDocument);
  // Each event beyond the share leaves one log line, so sent and logged together make 1000 and
  // none is lost unseen.
  EXPECT_EQ(notices.logLines.size(), 1000 - kMaxVastNoticesPerDocument);
}

// One document for impressions and errors alike. It holds an impression without an address between
// two good ones, an in-line error with the macro twice, a wrapper with its own impression and
// error, and an error on the root.
Vast document() {
  Vast vast;
  vast.line = Vast::InLine{};
  vast.line->Impression = std::vector<Vast::VastImpression>{
      {std::nullopt, "http://127.0.0.1/px/i1"}, {std::nullopt, std::nullopt}, {std::nullopt, "http://127.0.0.1/px/i2"}};
  vast.line->Error = "http://127.0.0.1/px/e?a=[ERRORCODE]&b=[ERRORCODE]";
  vast.wrapper = Vast::InLine{};
  vast.wrapper->Impression = std::vector<Vast::VastImpression>{{std::nullopt, "http://127.0.0.1/px/w1"}};
  vast.wrapper->Error = "http://127.0.0.1/px/we [ERRORCODE]";  // no URL once filled
  vast.error = "http://127.0.0.1/px/root?[ERRORCODE]";
  return vast;
}

TEST(VastTrackingTest, ImpressionsAndErrors) {
  const Vast vast = document();
  struct Case {
    std::string name;
    VastNotices notices;
    std::vector<VastNotice> expected;
  };
  // The impression without an address is skipped and the order kept. The wrapper's error address
  // contains a blank, so it yields no notice and the in-line one stands alone in both error cases.
  // The root error address is used only by noAdNotices(), which fills in 303.
  const std::vector<Case> cases = {
      {"impressions, in-line first",
       impressionNotices(vast, kPlayerRule),
       {{"http://127.0.0.1/px/i1", "Impression"},
        {"http://127.0.0.1/px/i2", "Impression"},
        {"http://127.0.0.1/px/w1", "Impression"}}},
      {"400, every macro filled",
       errorNotices(vast, kVastNothingPlayable, kPlayerRule),
       {{"http://127.0.0.1/px/e?a=400&b=400", "Error: 400"}}},
      {"302 of the wrapper limit",
       errorNotices(vast, kVastWrapperLimitReached, kPlayerRule),
       {{"http://127.0.0.1/px/e?a=302&b=302", "Error: 302"}}},
      {"303 on the root error URL", noAdNotices(vast, kPlayerRule), {{"http://127.0.0.1/px/root?303", "Error: 303"}}},
      {"nothing without URLs", impressionNotices(Vast{}, kPlayerRule), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the notices are compared here, not the log lines.
    EXPECT_EQ(c.notices.notices, c.expected);
  }
}

// An ad server's document names the addresses: only the web is told, never this machine's local
// API by any of its names, and a refused address takes none of the document's share.
TEST(VastTrackingTest, OnlyAddressesTheNetworkAccessRuleAdmitsAreCalled) {
  // The machine's own name differs from host to host, so it is looked up at run time to be tested
  // as one more name of the local API.
  const std::string host = QHostInfo::localHostName().toStdString();
  struct Case {
    std::string address;
    bool called;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1/px?a=1&b=[CACHEBUSTING]#f", true},
      {"HTTPS://example.test:8443/a%20b", true},
      {"http://127.0.0.1:8006/px", true},
      {"http://127.0.0.1:8005/skip?x=1", false},
      {"http://localhost:8005/skip?x=1", false},
      {"http://app.localhost:8005/skip?x=1", false},
      {"http://[::1]:8005/skip?x=1", false},
      {"http://[::ffff:127.0.0.1]:8005/skip?x=1", false},
      {"http://0.0.0.0:8005/skip?x=1", false},
      {"http://127.1:8005/skip?x=1", false},
      {"http://" + host + ":8005/skip?x=1", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/plain,hi", false},
      {"ftp://example.test/px", false},
      {"http:relative", false},
      {"https://", false},
      {"//example.test/px", false},
  };
  Vast vast;
  vast.line = Vast::InLine{};
  // The list is optional, so it has to be created before anything can be added to it.
  vast.line->Impression.emplace();
  for (const auto& c : cases) vast.line->Impression->push_back({std::nullopt, c.address});
  // These fillers alone would use up the whole share. They come after the cases, so a refused
  // address that still took a place would push out one filler more than expected.
  for (std::size_t i = 0; i < kMaxVastNoticesPerDocument; ++i)
    vast.line->Impression->push_back({std::nullopt, "http://127.0.0.1/px/" + std::to_string(i)});
  const VastNotices notices = impressionNotices(vast, kPlayerRule);
  std::vector<std::string> expected;
  for (const auto& c : cases)
    if (c.called) expected.push_back(c.address);
  // The loop below reads notices by index, so a shorter list has to end the test first.
  ASSERT_GE(notices.notices.size(), expected.size());
  // Admitted addresses arrive unchanged and in document order; a macro such as [CACHEBUSTING] is
  // still in the text.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(notices.notices[i].address, expected[i]);
  for (const auto& c : cases) {
    const std::string refused =
        "VAST: Impression address is no web address the player may call, not called: " + c.address;
    // Counts the exact line: once for a refused address, and not at all for one that is called.
    EXPECT_EQ(std::count(notices.logLines.begin(), notices.logLines.end(), refused), c.called ? 0 : 1) << c.address;
  }
  // The refused ones left the share to the rest: the last one beyond it is what is cut.
  EXPECT_EQ(notices.notices.size(), kMaxVastNoticesPerDocument);
  // Three cases are admitted and take three places, so the fillers numbered from 0 up to the share
  // minus 4 follow them, and the last three fillers are cut.
  EXPECT_EQ(notices.notices.back().address,
            "http://127.0.0.1/px/" + std::to_string(kMaxVastNoticesPerDocument - expected.size() - 1));
}

TEST(VastTrackingTest, AnswersAndFlush) {
  // Success is 200 to 299 with both ends included; a status of 0 counts as a failure.
  const std::vector<std::pair<int, bool>> statuses = {{199, false}, {200, true}, {204, true}, {299, true},
                                                      {300, false}, {404, false}, {500, false}, {0, false}};
  for (const auto& [status, success] : statuses) EXPECT_EQ(isVastNoticeSuccess(status), success) << status;
  // Only an answer that is no success gives a line to log; for a success there is no value, not an
  // empty string.
  EXPECT_EQ(vastNoticeAnswerLine({"http://127.0.0.1/px/q1", "firstQuartile"}, 404),
            "Vast notice for firstQuartile from http://127.0.0.1/px/q1 responded with 404");
  EXPECT_EQ(vastNoticeAnswerLine({"http://127.0.0.1/px/q1", "firstQuartile"}, 204), std::nullopt);

  // A flush fires what is less than one second from due, on either side: 0.9 and -0.9 fire, while
  // exactly 1.0 does not.
  const std::vector<std::pair<double, bool>> flushes = {{0.9, true}, {-0.9, true}, {0, true}, {0.5, true},
                                                        {1.1, false}, {-1.1, false}, {1.0, false}, {3, false}};
  for (const auto& [due, fires] : flushes) EXPECT_EQ(firesWhenFlushed(due), fires) << due;
}

}  // namespace
}  // namespace oblanto
