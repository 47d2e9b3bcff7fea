/*
 * Sends heartbeats, screenshots and form uploads through the Qt transport to test servers and
 * checks both ends of the exchange. FakeServer is told beforehand how to answer and asked
 * afterwards what it received, while heartbeat() posts a body and decodes the reply in one step.
 * SlowUploadPeer takes its place where the pace of reading matters, serving a single connection on
 * its own thread. An exchange that fails yields an error in place of an answer, so the tests look
 * at error, status and answer together.
 */
#include "heartbeat/management_request.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <thread>

#include "base/encoding.h"
#include "base/text.h"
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
  // The Qt application has to exist before a request is sent. GoogleTest builds the fixture's
  // members before SetUp, so it need not exist yet when transport_ is constructed.
  void SetUp() override { oblanto::testing::qtApp(); }
  DecodedAnswer<HeartbeatResponse> heartbeat(const nlohmann::json& body, std::chrono::milliseconds timeout = kJsonRequestTimeout) {
    return decodeAnswer<HeartbeatResponse>(transport_.postJson(server_.baseUrl() + "/1.0/heartbeat", body, timeout),
                                           decodeHeartbeatResponse);
  }
  // The order matters: the server works in a folder inside dir_, and destruction runs backwards,
  // so the transport goes first, then the server, then the folder.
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
  // A 401 with a readable answer is handed back without an error, leaving the caller to judge the
  // status. The failing modes give an error and no status code, even status_500, where the server
  // did answer.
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
  // The bound lies far above the 300 ms limit, so a busy machine does not fail the test but a
  // request that ignores its limit does.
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
  // The cancel is meant for a request under way, so the test waits until the server has seen it.
  // Should this fail, the future's destructor still waits for the request to end.
  ASSERT_TRUE(server_.waitForRequests(1));
  // Bounded: the request must end soon after the cancel, never after its 60 s timeout.
  for (int i = 0; i < 200 && pending.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready; ++i)
    transport_.cancelAll();
  // The loop above cancels up to 200 times, 25 ms apart, which is about 5 s; with these 5 s the
  // test gives up long before the request's own 60 s.
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The text tells a cancelled request from one that ended by timeout or a broken connection.
  EXPECT_EQ(pending.get().error, "cancelled");
}

TEST_F(ManagementRequest, ServerVerifiesOurSignedHeartbeatWithOpenssl) {
  HBSigningHelper signing(oblanto::testing::preparedKeyFolder(dir_ / "keys"));
  Signer signer = [&](std::string_view bytes) { return signing.signData(bytes); };
  // The public key goes along in the body, next to the text signed with its private half.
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
  // The signature arrives as Base64 and is checked against the payload text as received, not
  // against a payload written out again.
  EXPECT_TRUE(signing.verifyData(*result.answer->payloadData, *decodeBase64Lenient(*result.answer->signature)));

  // A trailing space leaves the JSON with the same meaning, so the refusal shows that the
  // signature covers the text and not the parsed content.
  body->fields["heartbeat"] += " ";  // no longer the signed bytes
  heartbeat(toJson(body->fields));
  EXPECT_FALSE(server_.requests().back()["verified"].get<bool>());
}

TEST_F(ManagementRequest, MultipartCarriesTheFieldsAndTheScreenshot) {
  // The length is passed because the literal contains zero bytes, at which a string built from the
  // bare literal would end.
  const std::string jpeg("\xff\xd8\xff\xc0\x00\x11\x08\x00\x92\x01\x04\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 21);
  auto raw = transport_.postMultipart(server_.baseUrl() + "/1.0/heartbeat",
                                      {{"login", "SER1"}, {"heartbeat", "{}"}, {"signature", "c2ln"}}, jpeg, "SER1",
                                      kMultipartRequestTimeout);
  ASSERT_FALSE(raw.error) << *raw.error;
  auto request = server_.requests().at(0);
  EXPECT_TRUE(request["multipart"].get<bool>());
  const auto& parts = request["parts"];
  // The three fields come first, without file names, and the screenshot is the last part, with the
  // serial as its file name.
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[3]["name"], "screenshot");
  EXPECT_EQ(parts[3]["filename"], "SER1");
  EXPECT_EQ(parts[3]["content_type"], "image/jpeg");
  EXPECT_EQ(parts[3]["jpeg_size"], nlohmann::json::array({260, 146}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(parts[i]["filename"].is_null());
}

TEST_F(ManagementRequest, ScreenshotArrivesAsASmallJpegNamedBySerial) {
  // The picture is shrunk to fit 520 by 292 with its proportions kept. For 1920x1080 the height
  // decides: 1920 * 292 / 1080 is 519.1, hence 519. For 3840x1080 the width decides: 1080 * 520 /
  // 3840 is 146.25, hence 146.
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

// A loopback HTTP peer that takes an upload in small slices, as a slow link does, or stops taking
// it halfway; then answers 200.
class SlowUploadPeer {
 public:
  // The socket is bound and listening before the thread starts, so url() can be used as soon as
  // the constructor returns. The default stallAfter is a count no upload reaches.
  SlowUploadPeer(std::size_t slice, std::chrono::milliseconds every, std::size_t stallAfter = SIZE_MAX)
      : slice_(slice), every_(every), stallAfter_(stallAfter) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 8192;  // a small window: the sender moves only as fast as we read
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // The port is left at 0, so the kernel picks a free one, which getsockname() below reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the listener down wakes a thread still waiting in accept(). The descriptor is closed
  // only after the join, so serve() cannot use a number that has been given out again.
  ~SlowUploadPeer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
  std::size_t received() const { return received_; }

 private:
  void serve() {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::string head;
    std::size_t expected = 0, body = 0;
    char buffer[65536];
    // The head first, then the body in slices of `slice_` bytes with a pause after each.
    while (!stop_ && head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received_ += std::size_t(n);
      head.append(buffer, std::size_t(n));
    }
    const auto end = head.find("\r\n\r\n");
    if (end != std::string::npos) {
      // Header names may come in any case, hence the lowered copy; 15 is the length of
      // "content-length:". Without that header expected stays 0 and no body is read.
      const auto at = lowerAscii(head).find("content-length:");
      if (at != std::string::npos) expected = std::stoul(head.substr(at + 15));
      // The last read of the head may already have brought body bytes; what follows the four bytes
      // of the blank line counts as body.
      body = head.size() - end - 4;
    }
    while (!stop_ && end != std::string::npos && body < expected) {
      // received_ counts the head as well as the body. With the connection open but unread, the
      // sender sees its window fill up and not a closed peer.
      if (received_ >= stallAfter_) {  // stops reading, keeps the connection
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      std::size_t slice = 0;
      // One recv() may return less than asked, so reads are added up until the slice is full or
      // the body complete, and only then comes the pause.
      while (slice < slice_ && body < expected) {
        const ssize_t n = ::recv(client, buffer, std::min(sizeof buffer, slice_ - slice), 0);
        if (n <= 0) {
          // A sender that closed or failed gets no answer: the flag ends the outer loop and skips
          // the send.
          stop_ = true;
          break;
        }
        slice += std::size_t(n);
        body += std::size_t(n);
        received_ += std::size_t(n);
      }
      std::this_thread::sleep_for(every_);
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the test process.
    if (!stop_) (void)!::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(client);
  }

  std::size_t slice_;
  std::chrono::milliseconds every_;
  std::size_t stallAfter_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  // Atomic because the test reads it through received() while serve() is still counting.
  std::atomic<std::size_t> received_{0};
  std::thread thread_;
};

TEST_F(ManagementRequest, AnUploadTimesOutOnSilenceNotOnItsLength) {
  // Longer than the limit at this pace; the limit still leaves room for what the kernel buffers
  // on its way (its drain at the end is silence as seen from the player).
  const std::string archive(20u * 1024 * 1024, 'z');
  const auto limit = std::chrono::seconds(3);
  const SignedBody fields{{"login", "SER1"}, {"payload", "{}"}, {"signature", "c2ln"}};
  {
    // 20 MiB in slices of 256 KiB are 80 slices, and 80 pauses of 50 ms take at least 4 s, more
    // than the limit of 3 s. The block ends the peer and joins its thread before the next one
    // starts.
    SlowUploadPeer slow(256 * 1024, std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    auto result = transport_.postForm(slow.url(), fields, "playlog", "playlog.zip", "application/zip", archive, limit,
                                      TimeLimit::silence);
    EXPECT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.statusCode, 200);
    EXPECT_GT(std::chrono::steady_clock::now() - start, limit);  // longer than the limit, all the same
  }
  {
    // The same upload under a limit on the whole exchange fails: what the silence limit mends.
    SlowUploadPeer slow(256 * 1024, std::chrono::milliseconds(50));
    auto result = transport_.postForm(slow.url(), fields, "playlog", "playlog.zip", "application/zip", archive, limit);
    EXPECT_EQ(result.error, "The request timed out.");
  }
  {
    // A peer that stops taking bytes early: the upload ends once nothing moved for the limit.
    SlowUploadPeer stalled(65536, std::chrono::milliseconds(0), 1024 * 1024);
    const auto start = std::chrono::steady_clock::now();
    auto result = transport_.postForm(stalled.url(), fields, "playlog", "playlog.zip", "application/zip", archive, limit,
                                      TimeLimit::silence);
    EXPECT_EQ(result.error, "The request timed out.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // Fewer bytes than the archive holds shows that the peer did stop, and that the error did not
    // come after a complete upload.
    EXPECT_LT(stalled.received(), archive.size());
  }
}

}  // namespace
}  // namespace oblanto
