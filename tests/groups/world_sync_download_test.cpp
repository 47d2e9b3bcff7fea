/*
 * Runs a slave's world sync from the HTTP answer to the slide on screen: each test writes a
 * document into a folder, a local server hands it out, the slave fetches it, and the assertions
 * look at the slide, the number of scheduled tasks and the log. Downloads take real time while
 * playback follows the harness's manual clock, so a step goes publish, poll, then h.advance.
 * Timestamps are counted from that clock, so a document has to be built when its step runs. The
 * slave keeps its state between polls, and later documents are judged against what earlier ones
 * left.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/encoding.h"
#include "base/logging/cloud_log.h"
#include "base/settings/settings.h"
#include "followed_group.h"
#include "groups/model/world_sync_document.h"
#include "groups/model/world_sync_task.h"
#include "groups/slave_sync_controller.h"
#include "playback/playback_harness.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::followedGroup;
using testing::PlaybackHarness;
using testing::TreeNode;

// A slave with world sync reading its master's document from a real HTTP server, which serves
// what each step writes.
class WorldSyncDownloadTest : public ::testing::Test {
 protected:
  // Leaves h.start() to the tests, so that one of them can still change the managed configuration
  // first. The server must have its port before writeManaged puts its address into that
  // configuration.
  void SetUp() override {
    if (std::getenv("OBLANTO_NO_NETNS")) GTEST_SKIP() << "needs a network namespace of its own";
    ASSERT_NE(server.port(), 0);
    setCloudLogHandler([this](CloudLogReport r) { reports.push_back(std::move(r)); });
    writeManaged(nlohmann::json::object());
    settings::sync_enabled.set(true);
    settings::sync_master.set(false);
    settings::sync_world.set(true);
    settings::sync_download_frequency.set(3600.0);  // the steps poll by hand
    settings::sync_identifier.set("MASTER1");
    h.makeSyncController = [this](bool master) -> std::unique_ptr<SyncController> {
      if (master) return nullptr;
      return std::make_unique<SlaveSyncController>(*h.control);
    };
    h.addGroup("g", [] { return followedGroup(); });
    // publish() opens its file with an ofstream, which creates no directories: without this one it
    // would write nothing and report no error.
    std::filesystem::create_directories(dir.path() / "store" / "player" / "MASTER1");
  }
  // The handler holds the fixture's `this` and appends to `reports`, so it has to go before the
  // members are destroyed.
  void TearDown() override { setCloudLogHandler(nullptr); }

  // Keys in `more` are added to the two defaults and win over them.
  void writeManaged(const nlohmann::json& more) {
    nlohmann::json managed = {{"worldSync.readBase", server.url("")}, {"worldSync.allowPlainHttp", true}};
    if (more.is_object()) managed.update(more);
    std::ofstream(dir.path() / "managed.json") << managed.dump();
  }
  // The cast is dereferenced unchecked: call this once the harness has made its
  // SlaveSyncController.
  SlaveSyncController& slave() { return *dynamic_cast<SlaveSyncController*>(h.control->syncController()); }
  // Seconds since the epoch on the manual clock: the real time a download takes does not age a
  // document.
  double now() const { return std::chrono::duration<double>(h.timers.now().time_since_epoch()).count(); }
  // The temporary stream closes at the end of the statement, so the whole body is on disk before
  // the next poll asks for it.
  void publish(const std::string& body) {
    std::ofstream(dir.path() / "store" / "player" / "MASTER1" / "worldSync.json", std::ios::binary) << body;
  }
  // One poll, waited for until its answer is handled.
  void poll() {
    // Read before the request goes out, so that the wait ends on this poll's answer and not on an
    // earlier one. A timeout is a fatal failure, but it leaves only poll(): the calling test runs
    // on.
    const int before = slave().worldSyncReader()->finished();
    slave().refreshWorldSync();
    ASSERT_TRUE(testing::spinUntil([&] { return slave().worldSyncReader()->finished() > before; }, 60000));
    h.timers.runDue();
  }
  // `inSeconds` counts from the manual present; a negative value makes a moment already passed.
  SyncMessage task(SyncAction action, const std::string& syncid, double inSeconds, const std::string& uuid) {
    SyncMessage m;
    m.set_action(action);
    m.set_syncid(syncid);
    m.set_timestamp(now() + inSeconds);
    m.set_uuid(uuid);
    m.set_clock(now());
    return m;
  }
  // The slide to show travels in statusid, not in syncid.
  SyncMessage status(const std::string& id, const std::string& uuid) {
    SyncMessage m = task(SyncMessage::syncid_status, "1.0", 0, uuid);
    m.add_statusid(id);
    return m;
  }
  std::string document(const std::string& uuid, std::optional<double> timestamp, const std::vector<SyncMessage>& tasks,
                       const SyncGroupKey* key = nullptr) {
    // The writer takes a plain number, so a missing timestamp is written as 0 and the key then
    // erased from the parsed text. That happens after any signing; no caller asks for both a key
    // and a missing timestamp.
    std::string text = writeWorldSyncDocument(uuid, timestamp.value_or(0), tasks, key);
    if (timestamp) return text;
    nlohmann::json j = nlohmann::json::parse(text);
    j.erase("timestamp");
    return j.dump();
  }
  // Counts reports, not occurrences: a report naming the needle twice adds 1.
  int reportsWith(const std::string& needle) const {
    int n = 0;
    for (const CloudLogReport& r : reports) n += r.message.find(needle) != std::string::npos;
    return n;
  }

  // Declared first because the server and the environment variable take their paths from it;
  // destroyed in reverse order, it also outlives them.
  testing::TempDir dir;
  testing::FolderHttpServer server{QString::fromStdString((dir.path() / "store").string())};
  PlaybackHarness h;  // sets a managed configuration of its own, replaced by the next line's
  testing::ScopedEnv managedEnv{"OBLANTO_MANAGED_CONFIG", (dir.path() / "managed.json").string()};
  std::vector<CloudLogReport> reports;
};

// One running slave goes through all steps, so their order matters. With T the time of D3, P1 is
// announced for T+3 and then, under the same uuid, for T+2; the 3 s advance after D5 covers
// either. D6 then names T+2 at T+3, a passed moment. P2 is due at T+6, and the 4 s advance after
// D8 ends at T+7, so a timer left behind would show m1.
TEST_F(WorldSyncDownloadTest, ScriptedDocuments) {
  h.start();
  ASSERT_NE(slave().worldSyncReader(), nullptr);
  ASSERT_EQ(h.mainSlide(), "m1");
  // `timers` is compared right after the poll, before the clock moves by `then`; `mainAfter` is
  // compared after it. That is why the third P1 step expects one timer and yet m3.
  struct Step {
    const char* name;
    std::function<std::string()> body;
    std::chrono::milliseconds then;
    const char* mainAfter;
    std::size_t timers;
  } steps[] = {
      {"11 s old: nothing applied", [&] { return document("D1", now() - 11, {status("s2", "T1")}); }, 0ms, "m1", 0},
      {"no timestamp: a status replaces at once", [&] { return document("D2", std::nullopt, {status("s2", "T2")}); },
       0ms, "m2", 0},
      {"the same document again", [&] { return document("D2", std::nullopt, {status("s3", "T2")}); }, 0ms, "m2", 0},
      {"a play 3 s ahead is scheduled once",
       [&] { return document("D3", now(), {task(SyncMessage::play_composition, "s3", 3, "P1")}); }, 0ms, "m2", 1},
      {"seen again on the next poll",
       [&] { return document("D4", now(), {task(SyncMessage::play_composition, "s3", 2, "P1")}); }, 0ms, "m2", 1},
      {"and on the third", [&] { return document("D5", now(), {task(SyncMessage::play_composition, "s3", 2, "P1")}); },
       3s, "m3", 1},
      {"after it ran, its passed moment is skipped",
       [&] { return document("D6", now(), {task(SyncMessage::play_composition, "s3", -1, "P1")}); }, 0ms, "m3", 0},
      {"a play announced", [&] { return document("D7", now(), {task(SyncMessage::play_composition, "s1", 3, "P2")}); },
       0ms, "m3", 1},
      {"gone before its moment: cancelled", [&] { return document("D8", now(), {}); }, 4s, "m3", 0},
      {"an hour ahead: dropped",
       [&] { return document("D9", now(), {task(SyncMessage::play_composition, "s1", 3700, "P3")}); }, 0ms, "m3", 0},
      {"a status made before the shown slide started, uploaded after: kept",
       [&] {
         // Here the clock stands at T+7, so the status dates from T+1, while m3 came up at T+2 at
         // the earliest. The document itself is fresh: only the status's own timestamp can hold it
         // back.
         SyncMessage old = status("s2", "T10");
         old.set_timestamp(now() - 6);
         return document("D10", now(), {old});
       },
       0ms, "m3", 0},
      {"one made since replaces it", [&] { return document("D11", now(), {status("s2", "T11")}); }, 0ms, "m2", 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // The body is built here, not in the table, so its now() includes the advances of the steps
    // before.
    publish(s.body());
    poll();
    EXPECT_EQ(slave().worldTimerCount(), s.timers);
    h.advance(s.then);
    EXPECT_EQ(h.mainSlide(), s.mainAfter);
  }
  EXPECT_TRUE(h.control->syncInfo().syncing);
}

// A slave one slide behind reads, in one document, the status that brings it to the master's
// slide and the replacement of that slide: the replacement still comes at its moment. It had been
// left with the slide shown when it came, and the catch-up a moment later cancelled it, so with no
// other document before the moment the slave stayed a status behind. Listed again by the next
// documents, a replacement is scheduled once.
TEST_F(WorldSyncDownloadTest, AReplacementReadWhileCatchingUpComesAtItsMoment) {
  h.start();
  ASSERT_EQ(h.mainSlide(), "m1");
  SyncMessage toM3 = task(SyncMessage::replace_composition, "s3", 2, "R1");
  // The replacement starts from s2 while m1 is still shown; the status in the same document has to
  // bring m2 first.
  toM3.set_from_id("s2");
  publish(document("D1", now(), {status("s2", "T1"), toM3}));
  poll();
  EXPECT_EQ(h.mainSlide(), "m2");
  h.advance(2100ms);
  EXPECT_EQ(h.mainSlide(), "m3");

  SyncMessage toM1 = task(SyncMessage::replace_composition, "s1", 2, "R2");
  toM1.set_from_id("s3");
  publish(document("D2", now(), {status("s3", "T2"), toM1}));
  poll();
  h.advance(1s);
  // The same message object again, with its uuid and moment unchanged: due 2 s after D2, it has 1
  // s left here, and the 1100 ms below pass it.
  publish(document("D3", now(), {status("s3", "T3"), toM1}));
  poll();
  EXPECT_EQ(slave().worldTimerCount(), 1u);
  EXPECT_EQ(h.mainSlide(), "m3");
  h.advance(1100ms);
  EXPECT_EQ(h.mainSlide(), "m1");
}

TEST_F(WorldSyncDownloadTest, BadDocumentsChangeNothing) {
  h.start();
  testing::LogLines lines;
  nlohmann::json many = {{"uuid", "M"}, {"timestamp", now()}, {"tasks", nlohmann::json::array()}};
  // Each entry is a small object, so this body is meant to fail on the number of tasks, whereas
  // the 2 MiB of spaces before "{}" are valid JSON and fail on size alone.
  for (int i = 0; i < 10000; ++i) many["tasks"].push_back({{"action", 7}});
  nlohmann::json wrongTypes = {{"uuid", 5}, {"timestamp", "now"}, {"tasks", {{{"action", "play"}, {"syncid", 3}}, 7}}};
  const std::string bodies[] = {
      "not json",
      "[1, 2]",
      R"({"uuid": "X", "tasks": "s2"})",
      many.dump(),
      std::string(2 * 1024 * 1024, ' ') + "{}",
      wrongTypes.dump(),
      "<html><body>502 Bad Gateway</body></html>",
      document("F", now() + 3600, {task(SyncMessage::play_composition, "s2", 4000, "far")}),
  };
  for (const std::string& body : bodies) {
    publish(body);
    poll();
  }
  // Gives a task wrongly taken from one of the bodies time to run before the slide is checked.
  h.advance(1s);
  EXPECT_EQ(h.mainSlide(), "m1");
  EXPECT_FALSE(h.control->syncInfo().syncing);
  EXPECT_EQ(slave().worldTimerCount(), 0u);
  EXPECT_EQ(lines.count("world sync document dropped: too many tasks"), 1);
  EXPECT_EQ(lines.count("world sync document dropped: document too large"), 1);
  // A missing document is the store's answer, logged as such.
  std::filesystem::remove(dir.path() / "store" / "player" / "MASTER1" / "worldSync.json");
  poll();
  // The needle has a no-break space after "url:"; an ordinary space would not match.
  EXPECT_EQ(reportsWith("loading world sync data form url:\u00a0" + server.url("player/MASTER1/worldSync.json") +
                        "; failed with status code 404"),
            1);
}

TEST_F(WorldSyncDownloadTest, StaleDocumentsInARowNameTheClocks) {
  h.start();
  testing::LogLines lines;
  for (int i = 0; i < 6; ++i) {
    // Each document has a new uuid, so none can be passed over as a repeat, and 30 s is well
    // beyond the 11 s already refused in ScriptedDocuments. Six in a row give one line.
    publish(document("S" + std::to_string(i), now() - 30, {status("s2", "T" + std::to_string(i))}));
    poll();
  }
  EXPECT_EQ(lines.count("check the clocks of master and slave"), 1);
  EXPECT_EQ(h.mainSlide(), "m1");
}

TEST_F(WorldSyncDownloadTest, IdentifiersThatAreNoOnePathSegmentAreNotAsked) {
  h.start();
  testing::LogLines lines;
  for (const std::string& id : std::vector<std::string>{"../x", "a/b", std::string(10 * 1024, 'i'), ""}) {
    h.control->setDynamicSyncIdentifier(id);
    const int before = slave().worldSyncReader()->finished();
    slave().refreshWorldSync();
    // poll() cannot be used here: it waits for finished() to rise, and the test expects it not to.
    // A few rounds of the event loop give a request sent by mistake a chance to show.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(slave().worldSyncReader()->finished(), before);
  }
  EXPECT_EQ(lines.count("world sync identifier refused"), 1);  // one line a minute
  EXPECT_FALSE(slave().watchdogArmed());
}

TEST_F(WorldSyncDownloadTest, WithTheGroupKeyOnlySignedDocumentsCount) {
  // Comes before h.start(), so the key is in the configuration when the slave is made.
  writeManaged(nlohmann::json{{"sync.groupKey", encodeBase64(std::string(32, 'k'))}});
  const SyncGroupKey key = *SyncGroupKey::fromBase64(encodeBase64(std::string(32, 'k')));
  const SyncGroupKey other = *SyncGroupKey::fromBase64(encodeBase64(std::string(32, 'o')));
  h.start();
  testing::LogLines lines;
  publish(document("K1", now(), {status("s2", "T1")}, &other));
  poll();
  publish(document("K2", now(), {status("s2", "T2")}));
  poll();
  nlohmann::json tampered = nlohmann::json::parse(document("K3", now(), {status("s2", "T3")}, &key));
  // Changed after signing: the signature was made for s2 and the document now says s3. With the
  // foreign key and the unsigned document this is the third refusal, and the three share one log
  // line.
  tampered["tasks"][0]["statusid"] = {"s3"};
  publish(tampered.dump());
  poll();
  EXPECT_EQ(h.mainSlide(), "m1");
  EXPECT_EQ(lines.count("world sync document dropped: no valid group key signature"), 1);
  // The right key moves the slide with the same kind of status, which shows that the signature
  // alone held back the others.
  publish(document("K4", now(), {status("s2", "T4")}, &key));
  poll();
  EXPECT_EQ(h.mainSlide(), "m2");
}

}  // namespace
}  // namespace oblanto
