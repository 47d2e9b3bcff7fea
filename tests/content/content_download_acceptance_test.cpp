/*
 * Runs content downloads from end to end: a task handed to HBTaskHandler must end as files in the
 * live folder, a counted reload and a final task state. The fixture starts a credentials server
 * and an object store, fills the store through a client of its own and wires both into the
 * downloader factory. A test puts objects or scripts answers, sends a task and then polls with a
 * time limit, because the download works on another thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "content/download_test_support.h"
#include "content/fake_credentials.h"
#include "content/s3_client.h"
#include "content/s3_downloader_factory.h"
#include "content/s3rver.h"
#include "support/temp_dir.h"
#include "tasks/hb_task_handler.h"
#include "tasks/model/task_list_decoder.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeCredentialsServer;
using testing::readFile;
using testing::S3rver;
using testing::ScopedEnv;
using testing::TempDir;

// The road of a content update: task -> credentials -> listing -> transfer -> publish -> reload,
// with the task state as the next heartbeat would carry it.
class ContentDownloadAcceptance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running());
    ASSERT_TRUE(store_.running());
    auto payload = testing::credentialsPayload("S3RVER");
    payload["region"] = "eu-central-1";
    payload["folder"] = "groups/G7";
    payload["bucket"] = "content";
    // Region, folder and bucket must match what put() fills: bucket "content", keys under
    // "groups/G7/".
    server_.script({{"/1.0/s3credentials/", {{{"status", 200}, {"payload", payload}}}}});
    // Seeding uses fixed credentials and so adds nothing to server_.requests(), which the first
    // test counts.
    seed_ = std::make_unique<S3Client>(S3ServiceConfiguration{
        "eu-central-1",
        std::make_shared<StaticS3CredentialsProvider>(TemporaryCredentials{"S3RVER", "S3RVER", "", {}}),
        store_.endpoint(), std::chrono::seconds(20)});
    auto env = S3DownloaderFactory::playerEnvironment(server_.context());
    env.s3Endpoint = store_.endpoint();
    // The empty deleter keeps the shared_ptr from freeing reloader_, which is a member of the
    // fixture.
    env.reloader = std::shared_ptr<ContentReloader>(&reloader_, [](ContentReloader*) {});
    env.delays = &delays_;
    env.chain = &chain_;
    factory_ = std::make_unique<S3DownloaderFactory>(std::move(env));
    handler_ = std::make_unique<HBTaskHandler>(nullptr, SystemClock::shared(), factory_.get());
  }

  // A failed ASSERT leaves this helper only; the test that called it goes on.
  void put(const std::string& key, const std::string& body) { ASSERT_FALSE(seed_->putObject("content", key, body)); }

  // The group travels as "taskid": the first test finds the same G7 in the payload of the
  // credentials requests.
  void sendTask(const std::string& uuid) {
    json task = {{"uuid", uuid},   {"taskdone", 0},          {"date", 1},
                 {"tasktype", "contentdownload"}, {"taskid", "G7"}, {"definition", json::object()}};
    handler_->handleTasks(std::move(*decodeTaskList(json::array({task}))), true);
  }

  // The task as the next heartbeat reports it, once it has ended (bounded wait).
  json finalState(const std::string& uuid) {
    // 1200 rounds of 50 ms give the task about 60 s.
    for (int i = 0; i < 1200; ++i) {
      auto stored = handler_->storedTask(uuid);
      if (stored && stored->taskdone != kTaskOpen) {
        auto section = handler_->buildTaskSection();
        handler_->confirmTaskSection(section);
        return section.tasks[uuid];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the task did not end";
    // A null json turns into an object at the caller's first ["..."], so its checks fail without
    // throwing.
    return {};
  }

  // The reload follows the task's final report, on the download's thread.
  int reloadsOnceAt(int expected) {
    // Returns the count as it stands after about 60 s at most, so a missing reload shows up as a
    // failed comparison in the test.
    for (int i = 0; i < 1200 && reloader_.reloads < expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return reloader_.reloads;
  }

  // Members are destroyed in reverse order: handler_ and factory_ go before the chain, delays and
  // reloader they were given by address, and the directory goes last, after the servers that work
  // in it.
  TempDir dir_;
  ScopedEnv home_{"OBLANTO_HOME", dir_.path().string()};
  FakeCredentialsServer server_{dir_ / "server"};
  S3rver store_{dir_ / "s3", {"content"}};
  std::unique_ptr<S3Client> seed_;
  testing::CountingReloader reloader_;
  testing::ManualDelays delays_;
  SerialTasks chain_{"acceptance-downloads"};
  std::unique_ptr<S3DownloaderFactory> factory_;
  std::unique_ptr<HBTaskHandler> handler_;
};

TEST_F(ContentDownloadAcceptance, TaskMakesTheGroupLiveAndAChangedObjectIsAllThatMovesNext) {
  put("groups/G7/timestamp", "v1");
  put("groups/G7/index.xml", "<root name='G7'/>");
  put("groups/G7/media/clip.mp4", std::string(1'500'000, 'c'));
  sendTask("t1");
  auto done = finalState("t1");
  EXPECT_EQ(done["taskdone"], kTaskDone) << done.dump();
  EXPECT_EQ(done["message"], "Done syncing and copying");
  EXPECT_EQ(done["percent"], 100);
  // The clip, 17 bytes of index.xml and 2 of "v1" make 1,500,019.
  EXPECT_EQ(done["bytes_total"], 1'500'000 + 17 + 2);
  EXPECT_EQ(done["bytes_contentgroup_total"], 1'500'000 + 17 + 2);
  EXPECT_EQ(done["bytes_downloaded"], 1'500'000 + 17 + 2);
  const fs::path live = dir_.path() / "data" / "live" / "G7";
  EXPECT_EQ(readFile(live / "index.xml"), "<root name='G7'/>");
  EXPECT_EQ(fs::file_size(live / "media" / "clip.mp4"), 1'500'000u);
  EXPECT_EQ(reloadsOnceAt(1), 1);
  EXPECT_TRUE(handler_->runningDownloads().empty());

  // The connection and the credentials provider each asked once, signed and checked.
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_TRUE(r["verified"].get<bool>());
    EXPECT_EQ(r["fields"]["payload"], "{\"contentgroup\":\"G7\"}");
  }

  put("groups/G7/index.xml", "<root name='G7' v='2'/>");
  put("groups/G7/timestamp", "v22");  // LastModified has whole seconds: the size tells
  sendTask("t2");
  auto again = finalState("t2");
  EXPECT_EQ(again["taskdone"], kTaskDone) << again.dump();
  // 23 bytes of the new index.xml and 3 of "v22" make 26; the unchanged clip is not counted.
  EXPECT_EQ(again["bytes_total"], 23 + 3);  // the changed object and the timestamp
  EXPECT_EQ(readFile(live / "index.xml"), "<root name='G7' v='2'/>");
  // The counter runs on from the first task, so one more reload makes 2.
  EXPECT_EQ(reloadsOnceAt(2), 2);
}

TEST_F(ContentDownloadAcceptance, RefusedGroupFailsTheTaskAtOnce) {
  // Scripted over the good answer from SetUp, before the task is sent, so the refusal is what the
  // download meets when it asks for the group.
  server_.script({{"/1.0/s3credentials/", {{{"status", 400}, {"body", R"({"error":"denied"})"}}}}});
  sendTask("t3");
  auto failed = finalState("t3");
  EXPECT_EQ(failed["taskdone"], kTaskFailed);
  EXPECT_EQ(failed["message"], "failed to create S3Downloader: unauthorized to download contentgroup");
}

}  // namespace
}  // namespace oblanto
