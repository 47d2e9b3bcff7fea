// The task operations' requests over the real request sender to the fake management server: an
// upload the server never answers holds back no password that a task waits for, and a request
// whose time ran out while it waited for its turn is never sent.

#include "app/queued_management_requester.h"

#include <gtest/gtest.h>

#include <future>

#include "heartbeat/fake_server.h"
#include "heartbeat/hb_signing_helper.h"
#include "heartbeat/management_request.h"
#include "heartbeat/qt_app.h"
#include "heartbeat/test_keys.h"
#include "support/temp_dir.h"
#include "tasks/model/task_records.h"
#include "tasks/password_request.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using oblanto::testing::FakeServer;
using oblanto::testing::ScopedEnv;
using oblanto::testing::TempDir;

std::size_t requestsTo(const FakeServer& server, const std::string& path) {
  std::size_t n = 0;
  // A recorded request without a path reads as an empty string and is not counted.
  for (const auto& r : server.requests())
    if (r.value("path", "") == path) ++n;
  return n;
}

class QueuedRequesterTest : public ::testing::Test {
 protected:
  QueuedRequesterTest()
      : home_("OBLANTO_HOME", dir_.path().string()),
        managed_("OBLANTO_MANAGED_CONFIG", (dir_ / "none.json").string()),
        server_(dir_ / "server"),
        signing_(oblanto::testing::preparedKeyFolder(dir_ / "keys"), std::nullopt) {
    oblanto::testing::qtApp();
  }
  ~QueuedRequesterTest() override {
    // Cancelling first ends the requests the server still holds back, so the requester is not
    // destroyed while it waits for one of them.
    transport_.cancelAll();  // what the server holds ends now
    requester_.reset();
  }
  void routes(const json& table) { server_.setAnswers(json::array({{{"mode", "ok"}}}), {{"routes", table}}); }

  TempDir dir_;
  ScopedEnv home_, managed_;
  FakeServer server_;
  HBSigningHelper signing_;
  QtManagementTransport transport_;
  // Uses transport_ and signing_, so it is declared after both.
  std::unique_ptr<QueuedManagementRequester> requester_ =
      std::make_unique<QueuedManagementRequester>(transport_, signing_);
};

TEST_F(QueuedRequesterTest, AnUploadTheServerNeverAnswersHoldsBackNoPassword) {
  // The upload's answer is delayed by 120 seconds and the password's is not. If the two shared one
  // line, the password would miss the limit of 10 seconds below by far.
  routes({{"/upload", {{{"status", 200}, {"body", "ok"}, {"delay", 120}}}},
          {"/9.5/b2xjf9ew/gdofjwz", {{{"status", 200}, {"body", "Right horse 42"}}}}});
  // The callback shares the promise, so it is still there when the outcome comes, even if a failed
  // assertion has ended the test body.
  auto upload = std::make_shared<std::promise<RequestOutcome>>();
  auto uploaded = upload->get_future();
  requester_->postMultipart(server_.baseUrl() + "/upload", {{"login", "S"}},
                            {"playlog", "playlog.zip", "application/zip", std::string(4096, 'z')},
                            [upload](RequestOutcome o) { upload->set_value(std::move(o)); });
  ASSERT_TRUE(server_.waitForRequests(1));  // the whole upload arrived; no answer comes

  // A time-zone task arrives and asks for its password meanwhile.
  ChangeTimezoneTask task;
  task.uuid = "tz-1";
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(PasswordRequest::getPassword(*requester_, server_.baseUrl(), task), "Right horse 42");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
  // A wait of zero only looks. It has to come before cancelAll(), which fulfils the promise.
  EXPECT_EQ(uploaded.wait_for(0s), std::future_status::timeout) << "the upload is still waiting for its answer";
  // Ends the upload at once instead of after the 120 seconds, and shows that its callback still
  // gets an outcome.
  transport_.cancelAll();
  ASSERT_EQ(uploaded.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(uploaded.get().error, "cancelled");
}

TEST_F(QueuedRequesterTest, ARequestWhoseTimeRanOutInLineIsNeverSent) {
  routes({{"/slow", {{{"status", 200}, {"body", "late"}, {"delay", 30}}}},
          {"/given-up", {{{"status", 200}, {"body", "too late"}}}}});
  auto outcomes = std::make_shared<std::vector<std::promise<RequestOutcome>>>(2);
  // This request occupies the line: its answer would take 30 seconds, so it is given up after 3.
  // The next one may take 1 second, counted from when it is posted, so its time is over while it
  // still waits behind this one.
  requester_->postJson(server_.baseUrl() + "/slow", json::object(), 3s,
                       [outcomes](RequestOutcome o) { (*outcomes)[0].set_value(std::move(o)); });
  requester_->postJson(server_.baseUrl() + "/given-up", json::object(), 1s,
                       [outcomes](RequestOutcome o) { (*outcomes)[1].set_value(std::move(o)); });
  // A promise keeps its value, so taking the futures after posting misses no outcome.
  auto slow = (*outcomes)[0].get_future();
  auto givenUp = (*outcomes)[1].get_future();
  ASSERT_EQ(slow.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(slow.get().error, "The request timed out.");
  ASSERT_EQ(givenUp.wait_for(30s), std::future_status::ready);
  // The different message tells a request that expired in line from one that was sent and got no
  // answer in time.
  EXPECT_EQ(givenUp.get().error, "The request timed out before it was sent.");
  // The server's own record confirms it: the slow request arrived once, without a second try, and
  // the other never arrived.
  EXPECT_EQ(requestsTo(server_, "/slow"), 1u);
  EXPECT_EQ(requestsTo(server_, "/given-up"), 0u);
}

}  // namespace
}  // namespace oblanto
