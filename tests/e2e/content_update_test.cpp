// A content update end to end in the player's own wiring: heartbeat -> task -> credentials ->
// listing -> transfer -> publish into "live" -> the running controller reloads, and the task's
// final state reaches the server with the next heartbeat.

#include <gtest/gtest.h>

#include "content/fake_credentials.h"
#include "content/s3_client.h"
#include "content/s3rver.h"
#include "e2e/running_player.h"

namespace oblanto {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::RunningPlayer;

json contentTask(const std::string& uuid, double date) {
  return {{"uuid", uuid},         {"taskdone", 0},    {"date", date},
          {"tasktype", "contentdownload"}, {"taskid", "G7"}, {"definition", json::object()}};
}

TEST(ContentUpdate, TaskMakesTheGroupLiveThePlayerLoadsItAndOnlyAChangedObjectMovesNext) {
  RunningPlayer player;
  testing::S3rver store(player.home() / "s3", {"content"});
  ASSERT_TRUE(store.running());
  testing::ScopedEnv endpoint("OBLANTO_S3_ENDPOINT", store.endpoint());
  S3Client seed(S3ServiceConfiguration{
      "eu-central-1", std::make_shared<StaticS3CredentialsProvider>(TemporaryCredentials{"S3RVER", "S3RVER", "", {}}),
      store.endpoint(), std::chrono::seconds(20)});
  auto put = [&](const std::string& key, const std::string& body) { ASSERT_FALSE(seed.putObject("content", key, body)); };
  put("groups/G7/timestamp", "v1");
  put("groups/G7/index.xml", "<root name='G7'/>");
  put("groups/G7/media/clip.mp4", std::string(300'000, 'c'));

  auto credentials = testing::credentialsPayload("S3RVER");
  credentials["region"] = "eu-central-1";
  credentials["folder"] = "groups/G7";
  credentials["bucket"] = "content";
  const json routes = {{"/1.0/s3credentials/", {{{"status", 200}, {"payload", credentials}}}}};
  player.server().setAnswers(json::array({RunningPlayer::answer(json::array({contentTask("t1", 1)}), json::array({"G7"}))}), {{"routes", routes}});
  player.start();

  auto done = player.finalReport("t1");
  ASSERT_TRUE(done.is_object()) << player.server().requests().size() << " requests: "
                                << (player.server().requests().empty() ? json() : player.server().requests().back()).dump();
  ASSERT_EQ(done.value("taskdone", 0), 1) << done.dump();
  EXPECT_EQ(done["message"], "Done syncing and copying");
  EXPECT_EQ(done["bytes_total"], 300'000 + 17 + 2);
  EXPECT_EQ(done["bytes_downloaded"], 300'000 + 17 + 2);
  const auto live = player.live() / "G7";
  EXPECT_EQ(testing::readText(live / "index.xml"), "<root name='G7'/>");
  EXPECT_EQ(std::filesystem::file_size(live / "media" / "clip.mp4"), 300'000u);
  // The running controller reloaded from "live" and plays the group.
  ASSERT_TRUE(testing::pollUntil([&] { return player.control().findGroup("G7") != nullptr; }, 30s));
  EXPECT_TRUE(
      testing::pollUntil([&] { return player.control().current().observableProgram().program() != nullptr; }, 30s));
  // The credentials came through the signed form, checked by the server with the player's key.
  int credentialRequests = 0;
  for (const auto& r : player.server().requests()) {
    if (r["path"] != "/1.0/s3credentials/") continue;
    ++credentialRequests;
    EXPECT_TRUE(r["verified"].get<bool>()) << r.dump();
    EXPECT_EQ(r["fields"]["payload"], R"({"contentgroup":"G7"})");
  }
  EXPECT_GE(credentialRequests, 1);

  put("groups/G7/index.xml", "<root name='G7' v='2'/>");
  put("groups/G7/timestamp", "v22");  // LastModified has whole seconds: the size tells
  const int loadsBefore = player.loads();
  player.server().setAnswers(json::array({RunningPlayer::answer(json::array({contentTask("t2", 2)}), json::array({"G7"}))}), {{"routes", routes}});
  auto again = player.finalReport("t2");
  ASSERT_EQ(again.value("taskdone", 0), 1) << again.dump();
  EXPECT_EQ(again["bytes_total"], 23 + 3);  // the changed object and the timestamp only
  EXPECT_EQ(testing::readText(live / "index.xml"), "<root name='G7' v='2'/>");
  EXPECT_TRUE(testing::pollUntil([&] { return player.loads() > loadsBefore; }, 30s));
  EXPECT_NE(player.control().findGroup("G7"), nullptr);
}

}  // namespace
}  // namespace oblanto
