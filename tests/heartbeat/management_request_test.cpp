#include "heartbeat/management_request.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/base/encoding.h"
#include "core/image/jpeg_encoding.h"
#include "heartbeat/fake_server.h"
#include "heartbeat/hb_signing_helper.h"
#include "heartbeat/model/heartbeat_response.h"
#include "heartbeat/qt_app.h"

#include <QImage>
#include "heartbeat/test_keys.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using oblanto::testing::FakeServer;
using oblanto::testing::TempDir;

class ManagementRequest : public ::testing::Test {
 protected:
  void SetUp() override { oblanto::testing::qtApp(); }
  DecodedAnswer<HeartbeatResponse> heartbeat(const nlohmann::json& body, std::chrono::milliseconds timeout = kJsonRequestTimeout) {
    return decodeAnswer<HeartbeatResponse>(transport_.postJson(server_.baseUrl() + "/1.0/heartbeat", body, timeout),
                                           decodeHeartbeatResponse);
  }
  TempDir dir_;
  FakeServer server_{dir_ / "server"};
  QtManagementTransport transport_;
};

struct StatusCase {
  const char* mode;
  bool error;
  std::optional<int> status;
};

TEST_F(ManagementRequest, StatusIsHandedBackNotJudged) {
  for (auto c : {StatusCase{"ok", false, 200}, StatusCase{"status_401", false, 401}, StatusCase{"status_500", true, {}},
                 StatusCase{"empty_204", true, {}}, StatusCase{"malformed", true, {}}, StatusCase{"truncated", true, {}},
                 StatusCase{"huge", true, {}}}) {
    server_.setAnswers(nlohmann::json::array({{{"mode", c.mode}}}));
    auto result = heartbeat({{"login", "S"}});
    EXPECT_EQ(bool(result.error), c.error) << c.mode << ": " << result.error.value_or("");
    EXPECT_EQ(result.statusCode, c.status) << c.mode;
    EXPECT_EQ(bool(result.answer), !c.error) << c.mode;
  }
}

TEST_F(ManagementRequest, SilentServerTimesOut) {
  server_.setAnswers(nlohmann::json::array({{{"mode", "silent"}}}));
  const auto start = std::chrono::steady_clock::now();
  auto result = heartbeat({{"login", "S"}}, std::chrono::milliseconds(300));
  EXPECT_TRUE(result.error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(ManagementRequest, NoServerIsAnError) {
  server_.stop();
  auto result = heartbeat({{"login", "S"}}, std::chrono::milliseconds(2000));
  EXPECT_TRUE(result.error);
  EXPECT_FALSE(result.statusCode);
}

TEST_F(ManagementRequest, CancelEndsARequestFromAnotherThread) {
  server_.setAnswers(nlohmann::json::array({{{"mode", "silent"}}}));
  auto pending = std::async(std::launch::async, [&] { return heartbeat({{"login", "S"}}, std::chrono::seconds(60)); });
  ASSERT_TRUE(server_.waitForRequests(1));
  // Bounded: the request must end soon after the cancel, never after its 60 s timeout.
  for (int i = 0; i < 200 && pending.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready; ++i)
    transport_.cancelAll();
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(pending.get().error, "cancelled");
}

TEST_F(ManagementRequest, ServerVerifiesOurSignedHeartbeatWithOpenssl) {
  HBSigningHelper signing(oblanto::testing::preparedKeyFolder(dir_ / "keys"));
  Signer signer = [&](std::string_view bytes) { return signing.signData(bytes); };
  auto body = buildHeartbeatBody("SER1", signing.getPublicKey(), makeHeartbeatObject({}), signer);
  ASSERT_TRUE(body);
  auto result = heartbeat(toJson(body->fields));
  ASSERT_FALSE(result.error) << *result.error;
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0]["verified"].get<bool>());
  EXPECT_EQ(requests[0]["heartbeat"]["delta"], false);
  // And we verify the server's signature over the exact payload bytes.
  ASSERT_TRUE(signing.addServerPublicKey(*result.answer->publicKey));
  EXPECT_TRUE(signing.verifyData(*result.answer->payloadData, *decodeBase64Lenient(*result.answer->signature)));

  body->fields["heartbeat"] += " ";  // no longer the signed bytes
  heartbeat(toJson(body->fields));
  EXPECT_FALSE(server_.requests().back()["verified"].get<bool>());
}

TEST_F(ManagementRequest, MultipartCarriesTheFieldsAndTheScreenshot) {
  const std::string jpeg("\xff\xd8\xff\xc0\x00\x11\x08\x00\x92\x01\x04\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 21);
  auto raw = transport_.postMultipart(server_.baseUrl() + "/1.0/heartbeat",
                                      {{"login", "SER1"}, {"heartbeat", "{}"}, {"signature", "c2ln"}}, jpeg, "SER1",
                                      kMultipartRequestTimeout);
  ASSERT_FALSE(raw.error) << *raw.error;
  auto request = server_.requests().at(0);
  EXPECT_TRUE(request["multipart"].get<bool>());
  const auto& parts = request["parts"];
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[3]["name"], "screenshot");
  EXPECT_EQ(parts[3]["filename"], "SER1");
  EXPECT_EQ(parts[3]["content_type"], "image/jpeg");
  EXPECT_EQ(parts[3]["jpeg_size"], nlohmann::json::array({260, 146}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(parts[i]["filename"].is_null());
}

TEST_F(ManagementRequest, ScreenshotArrivesAsASmallJpegNamedBySerial) {
  struct {
    int width, height;
    std::vector<int> expected;
  } cases[] = {{1920, 1080, {519, 292}}, {1080, 1920, {164, 292}}, {3840, 1080, {520, 146}}};
  for (const auto& c : cases) {
    QImage screen(c.width, c.height, QImage::Format_RGB32);
    screen.fill(Qt::darkBlue);
    auto jpeg = makeScreenshotJpeg(screen);
    ASSERT_TRUE(jpeg);
    auto raw = transport_.postMultipart(server_.baseUrl() + "/1.0/heartbeat", {{"login", "SER1"}}, *jpeg, "SER1",
                                        kMultipartRequestTimeout);
    ASSERT_FALSE(raw.error) << *raw.error;
    auto part = server_.requests().back()["parts"].back();
    EXPECT_EQ(part["jpeg_size"], nlohmann::json(c.expected)) << c.width << "x" << c.height;
    EXPECT_EQ(part["filename"], "SER1");
  }
  EXPECT_FALSE(makeScreenshotJpeg(QImage()));
}

}  // namespace
}  // namespace oblanto
