// A controller's routes over the network, on its own playback controller and peer screens: curl
// fetches a media file of the loaded group whole and in parts, ffprobe reads the preview still
// of a video, and the choice of the screen and the settings view land in the hub.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <fstream>
#include <future>

#include "api/player_api_control.h"
#include "api/web_service.h"
#include "curl_call.h"
#include "groups/flingo_hub.h"
#include "playback/fixture_trees.h"
#include "playback/playback_harness.h"
#include "support/fake_hid_backend.h"

namespace oblanto::testing {
namespace {

using namespace std::chrono_literals;

bool servedUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return condition();
}

std::string runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000) || process.exitCode() != 0)
    return "failed: " + process.readAllStandardError().toStdString();
  return process.readAllStandardOutput().toStdString();
}

class ControllerMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
    settings::flingoType.set("controller");
    settings::webservices_enabled.set(false);
    harness_.addGroup("cg", sampleGroup);
    const auto media = harness_.contentRoot() / "cg" / "media";
    std::filesystem::create_directories(media);
    // 2 s, red then blue, as a peer's video would be.
    ASSERT_EQ(
        runTool("ffmpeg",
                {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "color=c=red:s=64x48:r=10:d=1[a];color=c=blue:s=64x48:r=10:d=1[b];[a][b]concat=n=2:v=1", "-c:v",
                 "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p", QString::fromStdString((media / "clip.mp4").string())}),
        "");
    // Bytes that tell every offset apart.
    {
      std::ofstream out(media / "data.bin", std::ios::binary);
      for (std::uint32_t i = 0; i < (3u << 20) / 4; ++i) out.write(reinterpret_cast<const char*>(&i), 4);
    }
    record(media, "v1", "clip.mp4", "video");
    record(media, "d1", "data.bin", "pdf");
    harness_.start();
    hub_ = std::make_unique<FlingoHub>(FlingoHub::Options{"OWN", std::nullopt});
    player_ = std::make_unique<PlayerApiControl>(*harness_.control, std::make_unique<FakeHidBackend>());
    player_->setFlingoHub(hub_.get());
    service_ = std::make_unique<WebService>(
        WebService::Options{
            .port = 0,
            .address = "127.0.0.1",
            .ownSubnets =
                [] {
                  return std::vector<IpSubnet>{*parseIpSubnet("127.0.0.0/8"), *parseIpSubnet("10.1.0.2/24")};
                }},
        *player_);
    service_->startServer();
    ASSERT_TRUE(servedUntil([&] { return service_->running(); }));
  }

  static void record(const std::filesystem::path& media, const std::string& uuid, const std::string& file,
                     const std::string& type) {
    std::ofstream(media / (uuid + ".meta"))
        << "<m uuid=\"" << uuid << "\" filename=\"" << file << "\" mediatype=\"" << type << "\"/>";
  }

  std::string url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(service_->port()) + target;
  }

  // curl on a thread of its own while this one serves the main thread's queue.
  CurlAnswer call(std::vector<std::string> arguments) {
    auto answer = std::async(std::launch::async, [arguments] { return curl(arguments, 60); });
    servedUntil([&] { return answer.wait_for(0ms) == std::future_status::ready; }, 90s);
    return answer.get();
  }

  PlaybackHarness harness_;
  std::unique_ptr<FlingoHub> hub_;
  std::unique_ptr<PlayerApiControl> player_;
  std::unique_ptr<WebService> service_;
};

std::string fileBytes(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t length) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(length, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(length));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

TEST_F(ControllerMedia, CurlFetchesTheFileWholeOrInParts) {
  const auto file = harness_.contentRoot() / "cg" / "media" / "data.bin";
  const std::uint64_t size = std::filesystem::file_size(file);
  const std::string target = url("/getmedia?content=cg&media=d1");
  struct Row {
    std::vector<std::string> args;
    int status;
    std::uint64_t offset, length;
    std::string contentRange;
  } rows[] = {
      {{}, 200, 0, size, ""},
      {{"--range", "0-99"}, 206, 0, 100, "bytes 0-99/" + std::to_string(size)},
      {{"-r", "100-"}, 206, 100, size - 100, "bytes 100-" + std::to_string(size - 1) + "/" + std::to_string(size)},
      {{"-H", "Range: bytes=-4"},
       206,
       size - 4,
       4,
       "bytes " + std::to_string(size - 4) + "-" + std::to_string(size - 1) + "/" + std::to_string(size)},
      {{"-H", "Range: bytes=99999999-"}, 416, 0, 0, "bytes */" + std::to_string(size)},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = row.args;
    args.push_back(target);
    const CurlAnswer answer = call(args);
    const std::string what = row.args.empty() ? "whole" : row.args.back();
    EXPECT_EQ(answer.status, row.status) << what;
    EXPECT_NE(answer.headers.find("Accept-Ranges: bytes"), std::string::npos) << what << answer.headers;
    if (!row.contentRange.empty()) {
      EXPECT_NE(answer.headers.find("Content-Range: " + row.contentRange), std::string::npos) << what << answer.headers;
    }
    EXPECT_EQ(answer.body.size(), row.length) << what;
    EXPECT_TRUE(answer.body == fileBytes(file, row.offset, row.length)) << what;
  }
  // Not for a player of another role.
  settings::flingoType.set("actor");
  EXPECT_TRUE(servedUntil([&] { return call({target}).status == 404; }));
}

TEST_F(ControllerMedia, ThePreviewOfAVideoIsAJpegOfItsFrameAtHalfASecond) {
  TempDir dir;
  const CurlAnswer answer = call({url("/getmedia?content=cg&media=v1&type=preview")});
  ASSERT_EQ(answer.status, 200);
  EXPECT_NE(answer.headers.find("Content-Type: image/jpeg"), std::string::npos) << answer.headers;
  std::ofstream(dir / "still.jpg", std::ios::binary) << answer.body;
  const std::string probed =
      runTool("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0",
                          QString::fromStdString((dir / "still.jpg").string())});
  EXPECT_EQ(probed, "mjpeg,64,48\n");
  // The frame at 0.5 s is red.
  const QImage still = QImage::fromData(QByteArray::fromStdString(answer.body), "JPEG");
  ASSERT_FALSE(still.isNull());
  EXPECT_GT(qRed(still.pixel(32, 24)), 200);
  EXPECT_LT(qBlue(still.pixel(32, 24)), 60);
  // Of a file that is no video, the file itself.
  const CurlAnswer data = call({url("/getmedia?content=cg&media=d1&type=preview"), "-r", "0-3"});
  EXPECT_EQ(data.status, 206);
  EXPECT_EQ(data.body, std::string("\0\0\0\0", 4));
}

TEST_F(ControllerMedia, TheChoiceOfScreenAndContainerLandsInTheHub) {
  // Neither screen answers for its containers, and a screen that cannot answer offers none to
  // choose: the hub empties the choice as soon as that call fails, which may come before curl's
  // answer. What the selection chose is read from the hub's changes.
  std::vector<std::string> chosen;
  QObject::connect(hub_.get(), &FlingoHub::selectedFlingoContainerChanged,
                   [&] { chosen.push_back(hub_->selectedFlingoContainer()); });
  hub_->setScreen({{"serial", "PEER1"}, {"name", "Lobby"}, {"type", "Player"}, {"host", "lobby"}, {"ip", "127.0.0.5"}},
                  ServiceEndpoint{"Lobby", "127.0.0.5", 8006, 1});
  ASSERT_EQ(hub_->screenCount(), 1);
  EXPECT_EQ(call({url("/flingoselection?ip=127.0.0.5&name=Box")}).status, 200);
  ASSERT_TRUE(hub_->selectedFlingoScreen().has_value());
  EXPECT_EQ(hub_->selectedFlingoScreen()->serial, std::optional<std::string>("PEER1"));
  EXPECT_NE(std::find(chosen.begin(), chosen.end(), "Box"), chosen.end());
  EXPECT_EQ(settings::selectedFlingoScreen.get(), "127.0.0.5");
  chosen.clear();

  // An address of the subnets that discovery did not find: only the address, called over HTTP.
  EXPECT_EQ(call({url("/flingoselection?ip=10.1.0.8")}).status, 200);
  ASSERT_TRUE(hub_->selectedFlingoScreen().has_value());
  EXPECT_EQ(hub_->selectedFlingoScreen()->ip, "10.1.0.8");
  EXPECT_FALSE(hub_->selectedFlingoScreen()->endpoint.has_value());
  EXPECT_FALSE(hub_->selectedFlingoScreen()->serial.has_value());
  // A selection without a name chooses no container of its own.
  for (const auto& c : chosen) EXPECT_EQ(c, "");

  for (const char* ip : {"10.9.9.9", "example.org"})
    EXPECT_EQ(call({url(std::string("/flingoselection?ip=") + ip)}).status, 400) << ip;
  EXPECT_EQ(hub_->selectedFlingoScreen()->ip, "10.1.0.8");

  // Twice: the view stays open.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(call({url("/listflingotargets?x=1")}).status, 200);
    EXPECT_TRUE(hub_->flingoSettingsEnabled());
  }
}

}  // namespace
}  // namespace oblanto::testing
