// A menu's requests to another player, against a fake peer on 127.0.0.2:8005 in the test's own
// network namespace: what goes out (the path, the integer level, the bearer) and what each kind
// of answer leaves in the menu. Pictures are decoded within their limit.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "base/settings/settings.h"
#include "core/image/picture_decode.h"
#include "menu/remote_menu_client.h"
#include "menu/views/peer_picture_provider.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::ScopedEnv;
using testing::spinUntil;
using testing::TempDir;

class RemoteMenuClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsSet("OBLANTO_NO_NETNS")) GTEST_SKIP() << "no network namespace of its own";
    picture_ = (home_.path() / "picture.png").string();
    QImage shape(32, 18, QImage::Format_RGB32);
    shape.fill(Qt::darkCyan);
    shape.save(QString::fromStdString(picture_));
    log_ = (home_.path() / "requests.log").string();
    peer_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer_.start("python3",
                {QStringLiteral(OBLANTO_SOURCE_DIR "/tests/menu/fake_menu_peer.py"), QStringLiteral("127.0.0.2"),
                 QStringLiteral("8005"), QString::fromStdString(log_), QString::fromStdString(picture_)});
    ASSERT_TRUE(peer_.waitForStarted(20000));
    ASSERT_TRUE(spinUntil([this] { return peer_.canReadLine() || peer_.waitForReadyRead(50); }, 30000));
  }
  void TearDown() override {
    peer_.kill();
    peer_.waitForFinished(10000);
  }

  // The answer for `target`, once the client has given one within `limitMs` (none: it gave none).
  std::optional<MenuInformation> fetch(const std::string& target, PlaylistLevel level = PlaylistLevel::program,
                                       int limitMs = 90000) {
    bool answered = false;
    std::optional<MenuInformation> answer;
    QObject context;
    RemoteMenuClient client;
    client.fetchMenuInformation("127.0.0.2", target, level, &context, [&](std::optional<MenuInformation> a) {
      answer = std::move(a);
      answered = true;
    });
    EXPECT_TRUE(spinUntil([&] { return answered; }, limitMs)) << target;
    return answer;
  }

  std::vector<nlohmann::json> requests() {
    std::vector<nlohmann::json> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  TempDir home_;
  ScopedEnv env_{"OBLANTO_HOME", home_.path().string()};
  std::string picture_, log_;
  QProcess peer_;
};

TEST_F(RemoteMenuClientTest, AskedWithTheLevelAsAnIntegerAndTheSecretAsBearer) {
  settings::peerSecret.set("group-secret");
  const auto answer = fetch("ok", PlaylistLevel::program);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->headline, "");
  ASSERT_EQ(answer->items.size(), 2u);
  EXPECT_EQ(answer->items[1].id, "e&2#");
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "POST");
  EXPECT_EQ(sent[0]["path"], "/getMenuInformation");
  EXPECT_EQ(sent[0]["authorization"], "Bearer group-secret");
  const auto body = nlohmann::json::parse(sent[0]["body"].get<std::string>());
  EXPECT_EQ(body, (nlohmann::json{{"target", "ok"}, {"level", 3}}));
  EXPECT_TRUE(body["level"].is_number_integer());

  settings::peerSecret.set("");
  RemoteMenuClient client;
  client.sendPlay("127.0.0.2", "e&2#");
  ASSERT_TRUE(spinUntil([this] { return requests().size() == 2; }, 30000));
  const auto play = requests()[1];
  EXPECT_EQ(play["path"], "/play");
  EXPECT_TRUE(play["authorization"].is_null());
  EXPECT_EQ(nlohmann::json::parse(play["body"].get<std::string>()), (nlohmann::json{{"id", "e&2#"}}));
}

TEST_F(RemoteMenuClientTest, AnswersThatAreNoMenuLeaveItEmpty) {
  // A reset ends the request as it comes, long before the time-out of a minute.
  testing::LogLines log;
  for (const char* target : {"notfound", "html", "noaspect", "huge", "reset", "redirect", "cut"})
    EXPECT_FALSE(fetch(target, PlaylistLevel::program, 30000).has_value()) << target;
  // An answer past its bound says so.
  EXPECT_EQ(log.count("is larger than " + std::to_string(remote_menu::kAnswerLimit) + " bytes; it is not taken"), 1)
      << log.text();
  // A menu short of its announced length is cut, however whole its text looks. The redirect is not
  // followed. The transport asks once more after a connection that closed
  // before any answer, so the reset may be asked twice.
  std::set<std::string> targets;
  for (const auto& request : requests()) {
    EXPECT_EQ(request["path"], "/getMenuInformation");
    targets.insert(nlohmann::json::parse(request["body"].get<std::string>())["target"].get<std::string>());
  }
  EXPECT_EQ(targets, (std::set<std::string>{"notfound", "html", "noaspect", "huge", "reset", "redirect", "cut"}));
  EXPECT_LE(requests().size(), 8u);
}

// A play's answer is not used, but a peer that answers without end is cut off at the bound.
TEST_F(RemoteMenuClientTest, APlaysEndlessAnswerIsCutAtItsBound) {
  testing::LogLines log;
  RemoteMenuClient client;
  client.sendPlay("127.0.0.2", "stream");
  const auto streamed = [this]() -> std::optional<long long> {
    for (const auto& r : requests())
      if (r["method"] == "STREAMED") return std::stoll(r["body"].get<std::string>());
    return std::nullopt;
  };
  ASSERT_TRUE(spinUntil([&] { return streamed().has_value(); }, 50000));
  // Cut off before the peer's own end. A few MB go out as a rule (the sockets' buffers), but a
  // main thread held up on a loaded machine lets the network thread take far more before the
  // abort, so the peer's end lies well beyond that.
  EXPECT_LT(*streamed(), 1ll << 30);
  const std::string bound = std::to_string(remote_menu::kAnswerLimit);
  EXPECT_TRUE(spinUntil(
      [&] {
        return log.count("failed to send play command to host: the answer is larger than " + bound + " bytes") == 1;
      },
      30000))
      << log.text();
  EXPECT_EQ(log.count("is larger than " + bound + " bytes; it is not taken"), 1);
}

// A play that fails says why: the transport's description, or that the host is none.
TEST_F(RemoteMenuClientTest, AFailedPlaySaysWhy) {
  struct Row {
    const char* host;
    const char* line;
  };
  // Nothing listens on 127.0.0.3 in the test's own network namespace.
  const Row rows[] = {
      {"127.0.0.3", "failed to send play command to host: Connection refused"},
      {"{{broken", "failed to send play command to host: invalid host or body"},
  };
  RemoteMenuClient client;
  for (const Row& row : rows) {
    testing::LogLines log;
    client.sendPlay(row.host, "e1");
    EXPECT_TRUE(spinUntil([&] { return log.count(row.line) == 1; }, 30000)) << row.host << ": " << log.text();
    EXPECT_EQ(log.count("failed to send play command to host: "), 1) << row.host << ": " << log.text();
  }
}

// The secret goes over plain http: to a player of this machine's networks only, whatever host the
// content names.
TEST_F(RemoteMenuClientTest, TheSecretGoesOnlyToPeersOfThisMachinesNetworks) {
  settings::peerSecret.set("group-secret");
  struct Row {
    const char* host;
    bool sent;
  };
  for (const Row& row : {Row{"127.0.0.2", true}, Row{"192.0.2.1", false}, Row{"example.com", false}}) {
    const auto url = remote_menu::commandUrl(row.host, WebserviceType::getMenuInformation);
    ASSERT_TRUE(url) << row.host;
    EXPECT_EQ(remote_menu::requestFor(*url).hasRawHeader("Authorization"), row.sent) << row.host;
  }
  settings::peerSecret.set("");
}

TEST_F(RemoteMenuClientTest, AStalledPeerEndsAtTheTimeOut) {
  // The menus wait remote_menu::kRequestTimeout; the same request with a second shows it ends.
  QNetworkAccessManager network;
  QNetworkRequest request =
      remote_menu::requestFor(*remote_menu::commandUrl("127.0.0.2", WebserviceType::getMenuInformation));
  request.setTransferTimeout(1000);
  bool answered = false;
  std::optional<QByteArray> answer = QByteArray("unset");
  QObject context;
  remote_menu::fetchBounded(network, request, QByteArray(R"({"target":"stall","level":1})"), remote_menu::kAnswerLimit,
                            &context, [&](std::optional<QByteArray> a, const std::string&) {
                              answer = std::move(a);
                              answered = true;
                            });
  ASSERT_TRUE(spinUntil([&] { return answered; }, 30000));
  EXPECT_FALSE(answer.has_value());
  EXPECT_EQ(std::chrono::milliseconds(remote_menu::kRequestTimeout).count(), 60000);
}

TEST_F(RemoteMenuClientTest, HostsThatAreNoHostsAreNeverAsked) {
  for (const char* host : {"evil.example/x?", "a@b", "[::1]:9", "", "{{broken"})
    EXPECT_FALSE(remote_menu::commandUrl(host, WebserviceType::play).has_value()) << host;
  EXPECT_EQ(remote_menu::commandUrl("fd00::2", WebserviceType::play)->toString(), "http://[fd00::2]:8005/play");
  EXPECT_EQ(remote_menu::commandUrl("127.0.0.2", WebserviceType::getMenuInformation)->toString(),
            "http://127.0.0.2:8005/getMenuInformation");
}

// A BMP header announcing `width` x `height` pixels, with no pixels after it.
QByteArray bitmapHeader(int width, int height) {
  QByteArray bytes(54, '\0');
  auto put32 = [&bytes](int at, qint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, 54);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bytes[26] = 1;
  bytes[28] = 24;
  return bytes;
}

TEST(PeerPictures, AreDecodedWithinTheirLimit) {
  EXPECT_TRUE(decodePicture(bitmapHeader(40000, 40000), {}).isNull());
  QByteArray small;
  QBuffer buffer(&small);
  buffer.open(QIODevice::WriteOnly);
  QImage(64, 36, QImage::Format_RGB32).save(&buffer, "PNG");
  // The size a view asks for, by both sides or by one (an Image sized by its height alone asks
  // for width 0): the picture is made smaller with its shape kept, never larger.
  const std::pair<QSize, QSize> sizes[] = {
      {QSize(), QSize(64, 36)},       {QSize(32, 32), QSize(32, 18)},   {QSize(0, 18), QSize(32, 18)},
      {QSize(-1, 9), QSize(16, 9)},   {QSize(16, 0), QSize(16, 9)},     {QSize(0, 0), QSize(64, 36)},
      {QSize(0, 360), QSize(64, 36)}, {QSize(640, 640), QSize(64, 36)},
  };
  for (const auto& [asked, decoded] : sizes) {
    EXPECT_EQ(decodePicture(small, asked).size(), decoded) << asked.width() << "x" << asked.height();
  }
  EXPECT_TRUE(decodePicture("<html></html>", {}).isNull());
  // Only another player's picture route is fetched.
  EXPECT_EQ(PeerPictureProvider::pictureUrl("http://10.0.0.2:8005/getIcon?id=a%26b").scheme(), "image");
}

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
