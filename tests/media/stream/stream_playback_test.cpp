// Real libVLC playing frame-numbered streams from ffmpeg, cvlc and python3 -m http.server on
// loopback; the frames are read from the sink the view would show.
#include <gtest/gtest.h>

#include <QHostInfo>
#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "base/settings/settings.h"
#include "media/shared/stream_test_support.h"
#include "media/shared/vlc_stream_player.h"
#include "media/stream/stream_view_model.h"
#include "playback/slide_view_model.h"
#include "support/component_fixture.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using namespace oblanto::testing;

const QString kClips = QStringLiteral(OBLANTO_STREAM_CLIPS);
const QString kClip = kClips + "/stream.mp4";

class StreamPlaybackTest : public LiveComponentFixture {
 protected:
  ~StreamPlaybackTest() override {
    slideModel_.reset();
    awaitStreamLibrariesFreed();
  }
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kClip.toStdString())) << "clips were not made"; }

  // Shows a slide of one stream element with a view stand-in attached; answers its model.
  StreamViewModel* show(const StreamSpec& spec, FrameLog& view) {
    slide("infinite", {streamElement("s", spec)});
    auto* m = component<StreamViewModel>(0);
    m->attachView(&view.sink);
    slideModel_->shown();
    return m;
  }
};

// Frame numbers read from the sink rise, from each kind of server.
TEST_F(StreamPlaybackTest, FramesRiseFromEachServer) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Server>(int port)> serve;
    std::function<std::string(int port)> url;
    bool tcp;
  };
  const Case cases[] = {
      {"ffmpeg over UDP", [](int p) { return ffmpegUdp(kClip, p); },
       [](int p) { return "udp://@127.0.0.1:" + std::to_string(p); }, false},
      {"ffmpeg over HTTP", [](int p) { return ffmpegHttp(kClip, p); },
       [](int p) { return "http://127.0.0.1:" + std::to_string(p) + "/live.ts"; }, true},
      {"cvlc over HTTP", [](int p) { return cvlcHttp(kClip, p); },
       [](int p) { return "http://127.0.0.1:" + std::to_string(p) + "/live.ts"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = c.tcp ? freeTcpPort() : freeUdpPort();
    auto server = c.serve(port);
    ASSERT_TRUE(server->running());
    FrameLog view;
    auto* m = show({.url = c.url(port)}, view);
    EXPECT_TRUE(spinUntil([&] { return view.rising() >= 50; }, 60000)) << "frames seen: " << view.count();
    EXPECT_FALSE(m->hasError());
    slideModel_.reset();
  }
}

// The content's speed 2 plays the stream twice as fast as speed 1 (a file served over HTTP,
// which the player reads at its own pace).
TEST_F(StreamPlaybackTest, RateTwoDoublesThePace) {
  FolderHttpServer http(kClips);
  ASSERT_NE(http.port(), 0);
  auto pace = [&](float speed) {
    FrameLog view;
    show({.url = http.url("stream.ts"), .speed = speed}, view);
    // From the 25th frame on (past the start), over about 3 s of frames.
    EXPECT_TRUE(spinUntil([&] { return view.count() >= 25; }, 60000));
    const std::size_t from = view.count();
    const int first = view.last();
    const qint64 t0 = view.times.back();
    spinUntil([&] { return view.count() >= from + 75 * static_cast<std::size_t>(speed); }, 60000);
    const double frames = view.last() - first;
    const double seconds = (view.times.back() - t0) / 1000.0;
    slideModel_.reset();
    return seconds > 0 ? frames / seconds : 0.0;
  };
  const double normal = pace(1.0f);
  const double twice = pace(2.0f);
  ASSERT_GT(normal, 0);
  EXPECT_GT(twice / normal, 1.5) << normal << " and " << twice << " frames a second";
  EXPECT_LT(twice / normal, 2.7) << normal << " and " << twice << " frames a second";
}

// After stop() no frame reaches the view.
TEST_F(StreamPlaybackTest, NoFrameAfterStop) {
  const int port = freeUdpPort();
  auto server = ffmpegUdp(kClip, port);
  FrameLog view;
  auto* m = show({.url = "udp://@127.0.0.1:" + std::to_string(port)}, view);
  ASSERT_TRUE(spinUntil([&] { return view.rising() >= 20; }, 60000));
  m->stop();
  EXPECT_FALSE(m->isVisible());
  spinFor(200);
  const std::size_t seen = view.count();
  spinFor(2000);
  EXPECT_EQ(view.count(), seen);
}

// A looping stream whose server goes: the error state, and no retry of its own; once the server
// is back, a new play (after its error was cleared) brings the stream back.
TEST_F(StreamPlaybackTest, ALoopingStreamWhoseServerWentComesBackWhenPlayedAgain) {
  LogLines log;
  const int port = freeTcpPort();
  auto server = ffmpegHttp(kClip, port);
  FrameLog view;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/live.ts";
  auto* m = show({.url = url, .loop = true}, view);
  ASSERT_TRUE(spinUntil([&] { return view.rising() >= 20; }, 60000));
  server->kill();
  EXPECT_TRUE(spinUntil([&] { return m->hasError(); }, 60000));
  EXPECT_GE(log.count("error loading stream with url: " + url), 1);
  server = ffmpegHttp(kClip, port);
  const int openings = log.count("Media state is now: 1");
  const std::size_t before = view.count();
  spinFor(5000);
  EXPECT_EQ(log.count("Media state is now: 1"), openings) << "tried again by itself";
  EXPECT_EQ(view.count(), before);
  m->clearError();
  m->play();
  EXPECT_TRUE(spinUntil([&] { return view.rising(before) >= 20; }, 60000))
      << "frames after the new play: " << view.count() - before << "\n"
      << log.text();
  EXPECT_TRUE(m->isVisible());
}

// A closed port: the error, logged with the URL, the error state and the fallback. libVLC's own
// complaints go to the player's log as information, none to the console (the journal).
TEST_F(StreamPlaybackTest, ClosedPort) {
  LogLines log;
  settings::onWebsiteError.set("fallback");
  const std::string url = "http://127.0.0.1:" + std::to_string(freeTcpPort()) + "/live.ts";
  FrameLog view;
  ::testing::internal::CaptureStderr();
  auto* m = show({.url = url}, view);
  EXPECT_TRUE(spinUntil([&] { return m->hasError(); }, 60000));
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.count("error loading stream with url: " + url), 1);
  EXPECT_GE(log.count("info libVLC "), 1) << log.text();
  EXPECT_EQ(console.find(" error: "), std::string::npos) << console;
  EXPECT_EQ(control_->current().state().playerState, PLAYER_STATE::WEBCONTENT_IN_HOMEPAGE);
  EXPECT_EQ(view.count(), 0u);
  settings::onWebsiteError.set("continue");
}

// The complaints of libVLC's decoders, which come from libavcodec, reach the player's log as
// libVLC's own messages do, folded, and none the console: the clip's stream joined a third of the
// way in, between its parameter sets, is decoded by the h264 decoder libVLC's avcodec module uses.
TEST_F(StreamPlaybackTest, DecoderComplaintsGoToTheLogNotTheConsole) {
  const std::filesystem::path whole = (kClips + "/stream.ts").toStdString();
  TempDir dir;
  const std::filesystem::path joined = dir.path() / "joined.ts";
  {
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 3 * 188u);
    std::ofstream(joined, std::ios::binary) << bytes.substr(bytes.size() / 3 / 188 * 188);
  }
  LogLines log;
  VlcStreamPlayer player;
  ::testing::internal::CaptureStderr();
  AVFormatContext* format = nullptr;
  ASSERT_EQ(avformat_open_input(&format, joined.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
  const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  ASSERT_GE(video, 0);
  const AVCodec* codec = avcodec_find_decoder(format->streams[video]->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  ASSERT_EQ(avcodec_open2(decoder, codec, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (int packets = 0; packets < 50 && av_read_frame(format, packet) >= 0; ++packets) {
    if (packet->stream_index == video && avcodec_send_packet(decoder, packet) >= 0)
      while (avcodec_receive_frame(decoder, frame) >= 0) {
      }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(console.find("[h264 @"), std::string::npos) << console;
  const int lines = log.count("info libVLC avcodec: h264: decode_slice_header error");
  EXPECT_GE(lines, 1) << log.text();
  EXPECT_LE(lines, static_cast<int>(LogCenter::kFoldingBurst)) << log.text();
}

// A stream, of any scheme, never opens the player's own API, by any name or address of the
// machine; another port of the machine is a stream like any other.
TEST_F(StreamPlaybackTest, TheLocalApiIsNoStream) {
  struct Case {
    std::string url;
    bool opens;
  };
  const std::vector<Case> cases{
      {"http://127.0.0.1:8005/skip", false},
      {"icyx://localhost:8005/", false},
      {"rtsp://[::ffff:127.0.0.1]:8005/live", false},
      {"http://" + QHostInfo::localHostName().toStdString() + ":8005/", false},
      {"http://127.0.0.1:8006/live.ts", true},
      {"udp://@239.0.0.1:8005", true},
  };
  for (const Case& c : cases) {
    VlcStreamPlayer player;
    EXPECT_EQ(player.setMedia(QUrl(QString::fromStdString(c.url))), c.opens) << c.url;
  }
}

// With "subtitle" the last subtitle track of the MKV is chosen while it buffers.
TEST_F(StreamPlaybackTest, LastSubtitleTrackChosen) {
  LogLines log;
  FrameLog view;
  const std::string url = QUrl::fromLocalFile(kClips + "/subtitles.mkv").toString().toStdString();
  auto* m = show({.url = url, .subtitle = true}, view);
  ASSERT_TRUE(spinUntil([&] { return m->player()->subtitleIndexes().size() == 3 && view.count() > 0; }, 60000))
      << "subtitle indexes: " << m->player()->subtitleIndexes().size();
  const int last = m->player()->subtitleIndexes().back();
  EXPECT_TRUE(spinUntil([&] { return m->player()->currentSubtitleIndex() == last; }, 30000));
  EXPECT_GE(log.count("Setting sub title index to: " + std::to_string(last)), 1);
}

}  // namespace
}  // namespace oblanto
