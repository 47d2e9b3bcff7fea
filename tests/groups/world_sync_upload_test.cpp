#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "base/logging/cloud_log.h"
#include "base/settings/settings.h"
#include "content/fake_credentials.h"
#include "content/s3rver.h"
#include "groups/master_sync_controller.h"
#include "groups/world_sync_s3_store.h"
#include "playback/playback_harness.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::PlaybackHarness;
using testing::TreeNode;

// A looping background slide "bg", the main timeline m1 (with the synchronised video "v1"), m2.
std::unique_ptr<TreeNode> uploadedGroup() {
  auto root = std::make_unique<TreeNode>("group", PlaylistLevel::root);
  TreeNode& p = root->add("ch", PlaylistLevel::channel).add("p", PlaylistLevel::program);
  TreeNode& bg = p.add("p-bg", PlaylistLevel::timeline);
  bg.setMode(PlaybackType::loop);
  bg.add("bg", PlaylistLevel::slide).setCalculated("60").setSyncId("bg");
  TreeNode& main = p.add("p-main", PlaylistLevel::timeline);
  main.setLeading();
  ContentRef video;
  video.id = "v1";
  video.kind = "video";
  video.syncId = "v1";
  main.add("m1", PlaylistLevel::slide).setCalculated("30").setSyncId("m1").addContent(video);
  main.add("m2", PlaylistLevel::slide).setCalculated("30").setSyncId("m2");
  return root;
}

// The world-sync master against s3rver as the store and the fake management server handing out
// the sync credentials, on manual timers; the uploads themselves run in real time.
class WorldSyncUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("OBLANTO_NO_NETNS"))
      GTEST_SKIP() << "needs a network namespace of its own (root or user namespaces)";
    ASSERT_TRUE(store.running()) << "s3rver did not start";
    ASSERT_TRUE(credentials.running());
    setCloudLogHandler([this](CloudLogReport r) { reports.push_back(std::move(r)); });
    settings::sync_enabled.set(true);
    settings::sync_master.set(true);
    settings::sync_world.set(true);
    settings::sync_identifier.set("grp");
    settings::sync_download_frequency.set(0.0);  // counts as 1 s
    writeManaged({});
    credentialsFor("S3RVER");
    h.makeSyncController = [this](bool master) -> std::unique_ptr<SyncController> {
      if (!master) return nullptr;
      return std::make_unique<MasterSyncController>(*h.control, worldSyncS3StoreMaker(credentials.context()));
    };
    h.addGroup("g", [] { return uploadedGroup(); });
  }
  void TearDown() override { setCloudLogHandler(nullptr); }

  void writeManaged(const nlohmann::json& changes) {
    nlohmann::json managed = {{"worldSync.bucket", "sync"},
                              {"worldSync.region", "us-east-1"},
                              {"worldSync.endpoint", store.endpoint()},
                              {"worldSync.allowPlainHttp", true}};
    for (const auto& [key, value] : changes.items()) {
      if (value.is_null()) {
        managed.erase(key);
      } else {
        managed[key] = value;
      }
    }
    std::ofstream(dir.path() / "managed.json") << managed.dump();
  }
  void credentialsFor(const std::string& key) {
    credentials.script({{"/1.0/synccredentials/", {{{"status", 200}, {"payload", testing::credentialsPayload(key)}}}}});
  }
  MasterSyncController* master() { return dynamic_cast<MasterSyncController*>(h.control->syncController()); }
  // Moves the manual time on and lets an upload it started end.
  void advance(std::chrono::milliseconds d) {
    h.advance(d);
    const WorldSyncUploader* uploader = master() ? master()->worldSyncUploader() : nullptr;
    if (uploader != nullptr) {
      EXPECT_TRUE(testing::spinUntil([&] { return !uploader->inFlight(); }, 60000));
    }
    testing::spinUntil([] { return false; }, 20);  // the completion, queued to this thread
    h.timers.runDue();
  }
  // The document as a slave's plain GET sees it, and its content type.
  struct Fetched {
    int status = 0;
    std::string contentType;
    nlohmann::json document;
  };
  Fetched fetch() {
    QProcess curl;
    curl.start("curl", {"-s", "-o", "-", "-w", "\n%{http_code} %{content_type}",
                        QString::fromStdString(store.endpoint() + "/sync/player/SERIAL%201/worldSync.json")});
    EXPECT_TRUE(curl.waitForFinished(30000));
    const std::string out = curl.readAllStandardOutput().toStdString();
    Fetched f;
    const auto cut = out.rfind('\n');
    const std::string tail = out.substr(cut + 1);
    f.status = std::atoi(tail.c_str());
    f.contentType = tail.substr(tail.find(' ') + 1);
    f.document = nlohmann::json::parse(out.substr(0, cut), nullptr, false);
    return f;
  }
  int reportsWith(const std::string& needle) const {
    int n = 0;
    for (const CloudLogReport& r : reports) n += r.message.find(needle) != std::string::npos;
    return n;
  }

  testing::TempDir dir;
  testing::S3rver store{dir.path() / "s3", {"sync"}};
  testing::FakeCredentialsServer credentials{dir.path() / "credentials"};
  PlaybackHarness h;  // sets a managed configuration of its own, replaced by the next line's
  testing::ScopedEnv managedEnv{"OBLANTO_MANAGED_CONFIG", (dir.path() / "managed.json").string()};
  std::vector<CloudLogReport> reports;
};

// Ten seconds after the start a document every second: the status, the main slide's prepared
// end, the video component's prepared end and its last time code, each with the 12 keys; a
// prepared end keeps its uuid from one document to the next, so a slave schedules it once.
TEST_F(WorldSyncUploadTest, UploadsTheStateEverySecondInTaskOrder) {
  h.start();
  ASSERT_NE(master(), nullptr);
  advance(9999ms);
  EXPECT_EQ(master()->worldSyncUploader(), nullptr);
  advance(1ms);
  ASSERT_NE(master()->worldSyncUploader(), nullptr);
  EXPECT_EQ(fetch().status, 404);
  advance(1s);
  Fetched first = fetch();
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.contentType, "text/plain");
  const nlohmann::json& doc = first.document;
  ASSERT_TRUE(doc.is_object()) << doc;
  EXPECT_EQ(doc.size(), 3u) << doc;
  EXPECT_EQ(doc["uuid"].get<std::string>().size(), 36u);
  EXPECT_NEAR(doc["timestamp"].get<double>(), std::chrono::duration<double>(h.timers.now().time_since_epoch()).count(),
              0.01);
  const nlohmann::json& tasks = doc["tasks"];
  ASSERT_EQ(tasks.size(), 4u) << doc;
  EXPECT_EQ(tasks[0]["action"], SyncMessage::syncid_status);
  EXPECT_EQ(tasks[0]["statusid"], (nlohmann::json{"bg", "m1"}));
  EXPECT_EQ(tasks[1]["action"], SyncMessage::replace_composition);
  EXPECT_EQ(tasks[1]["syncid"], "m2");
  EXPECT_EQ(tasks[1]["fromID"], "m1");
  EXPECT_EQ(tasks[2]["action"], SyncMessage::stop_component);
  EXPECT_EQ(tasks[2]["syncid"], "v1");
  // Due when the slide ends, 30 s after its start: the announcement goes half a second before.
  EXPECT_NEAR(tasks[2]["timestamp"].get<double>(), tasks[1]["timestamp"].get<double>(), 0.01);
  EXPECT_EQ(tasks[3]["action"], SyncMessage::component_timecode);
  EXPECT_EQ(tasks[3]["syncid"], "v1");
  EXPECT_EQ(tasks[3]["timecode"], 12.0);
  EXPECT_EQ(tasks[3]["uuid"], "VIDEO-v1");
  for (const nlohmann::json& task : tasks) {
    EXPECT_EQ(task.size(), 12u) << task;
    EXPECT_FALSE(task.contains("identifier"));
  }
  advance(1s);
  Fetched second = fetch();
  EXPECT_NE(second.document["uuid"], doc["uuid"]);
  EXPECT_EQ(second.document["tasks"][1]["uuid"], tasks[1]["uuid"]);
  EXPECT_EQ(second.document["tasks"][2]["uuid"], tasks[2]["uuid"]);
  // Every success pushes the watchdog on: no restart while they go through.
  testing::LogLines log;
  for (int i = 0; i < 6; ++i) advance(1s);
  EXPECT_EQ(log.count("no world-sync upload succeeded"), 0);
  EXPECT_EQ(reportsWith("Tryed uploading Sync "), 0);

  // The departure goes alone.
  h.control->stop();
  advance(0ms);
  const Fetched leave = fetch();
  ASSERT_EQ(leave.document["tasks"].size(), 1u) << leave.document;
  EXPECT_EQ(leave.document["tasks"][0]["action"], SyncMessage::master_leave);
}

// Credentials the store refuses: every upload is reported and the master starts over 5 s after
// its set-up, with its own set-up again 10 s later.
TEST_F(WorldSyncUploadTest, FailingUploadsRestartTheMaster) {
  credentialsFor("WRONG");
  testing::LogLines log;
  h.start();
  advance(10s);
  for (int i = 0; i < 4; ++i) advance(1s);
  EXPECT_EQ(reportsWith("Tryed uploading Sync "), 4);
  EXPECT_EQ(log.count("no world-sync upload succeeded"), 0);
  advance(1s);
  EXPECT_EQ(log.count("no world-sync upload succeeded for 5 s"), 1);
  EXPECT_EQ(fetch().status, 404);
  // Closed, set up again a second later, the store's client ten seconds after that.
  advance(1s);
  EXPECT_EQ(master()->worldSyncUploader(), nullptr);
  advance(10s);
  EXPECT_NE(master()->worldSyncUploader(), nullptr);
}

// A configuration world sync cannot use: one report at the set-up, nothing uploaded, no watchdog.
TEST_F(WorldSyncUploadTest, AnUnusableConfigurationTurnsTheUploadOff) {
  struct Case {
    const char* name;
    nlohmann::json changes;
    const char* report;
  } cases[] = {
      {"no bucket", {{"worldSync.bucket", nullptr}}, "no worldSync.bucket or worldSync.region"},
      {"no endpoint", {{"worldSync.endpoint", nullptr}}, "no worldSync.endpoint"},
      {"plain http not allowed", {{"worldSync.allowPlainHttp", nullptr}}, "worldSync.endpoint is no https address"},
  };
  bool started = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    writeManaged(c.changes);
    testing::LogLines log;
    if (!started) {
      h.start();
      advance(10s);
    } else {
      master()->restart();  // closed, bound again a second later, set up ten seconds after that
      advance(11s);
    }
    started = true;
    for (int i = 0; i < 6; ++i) advance(1s);
    EXPECT_EQ(reportsWith("error when setting up world sync transferutility "), 1);
    EXPECT_EQ(reportsWith(c.report), 1);
    EXPECT_EQ(master()->worldSyncUploader(), nullptr);
    EXPECT_EQ(log.count("no world-sync upload succeeded"), 0);
    EXPECT_EQ(fetch().status, 404);
  }
}

}  // namespace
}  // namespace oblanto
