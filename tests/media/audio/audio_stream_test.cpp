// The sound stream component: its rules over a stand-in player, then real libVLC listening to a
// private icecast2 on loopback (fed by ffmpeg, its titles changed over the admin interface), its
// sound on a private PulseAudio null sink.
#include "media/audio/audio_stream_view_model.h"

#include <gtest/gtest.h>

#include <QImage>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/logging/cloud_log.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "media/shared/fake_stream_player.h"
#include "media/shared/stream_test_support.h"
#include "media/shared/vlc_stream_player.h"
#include "playback/play_control.h"
#include "support/command_output.h"
#include "support/component_fixture.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"
#include "support/pulse_null_sink.h"

namespace oblanto {
namespace {

using namespace oblanto::testing;

std::shared_ptr<ContentType> streamContent(std::optional<std::string> url) {
  auto c = element("radio", ComponentType::audiostream);
  c->params->name = "radio";
  c->data->setUrl(std::move(url));
  return c;
}

class AudioStreamRules : public ComponentFixture {
 protected:
  AudioStreamRules() {
    setCloudLogHandler([this](CloudLogReport r) { reports_.push_back(std::move(r)); });
  }
  ~AudioStreamRules() override { setCloudLogHandler(nullptr); }
  std::shared_ptr<AudioStreamViewModel> model(std::optional<std::string> url,
                                              std::optional<std::filesystem::path> mediaFolder = std::nullopt) {
    auto c = streamContent(std::move(url));
    ContentRef ref = refOf(*c);
    return std::make_shared<AudioStreamViewModel>(
        std::move(c), ref, *control_,
        [this] {
          players_.push_back(std::make_shared<FakeStreamPlayer>());
          return players_.back();
        },
        std::move(mediaFolder));
  }
  std::vector<std::shared_ptr<FakeStreamPlayer>> players_;
  std::vector<CloudLogReport> reports_;
};

// Without a stream URL, or with one that does not parse, nothing is opened and the component
// plays in silence, with no error.
TEST_F(AudioStreamRules, WithoutAUsableURLTheComponentPlaysInSilence) {
  for (const std::optional<std::string>& url : {std::optional<std::string>(), std::optional<std::string>("no url")}) {
    SCOPED_TRACE(url.value_or("none"));
    auto m = model(url);
    EXPECT_FALSE(m->hasError());
    m->play();
    EXPECT_TRUE(m->isPlaying());
    EXPECT_FALSE(m->hasError());
    m->pause(true);
    EXPECT_FALSE(m->isPlaying());
    m->resume();
    EXPECT_TRUE(m->isPlaying());
    m->stop();
    EXPECT_FALSE(m->isPlaying());
  }
  EXPECT_TRUE(players_.empty());
}

TEST_F(AudioStreamRules, AFailedStreamIsReportedOnceAndStopsPlaying) {
  const struct {
    StreamState state;
    bool playing, fails;
  } cases[] = {{StreamState::error, true, true}, {StreamState::error, false, true},
               {StreamState::ended, true, true}, {StreamState::ended, false, false},
               {StreamState::stopped, true, false}};
  for (const auto& c : cases) {
    reports_.clear();
    auto m = model("http://127.0.0.1:9/radio.mp3");
    ASSERT_FALSE(players_.empty());
    EXPECT_FALSE(m->hasError());
    EXPECT_EQ(players_.back()->calls, (std::vector<std::string>{"media http://127.0.0.1:9/radio.mp3"}));
    m->play();
    if (!c.playing) m->pause(true);
    players_.back()->report(c.state);
    players_.back()->report(c.state);
    EXPECT_EQ(m->hasError(), c.fails) << static_cast<int>(c.state);
    EXPECT_FALSE(m->isPlaying() && c.fails);
    ASSERT_EQ(reports_.size(), c.fails ? 1u : 0u);
    if (c.fails) {
      EXPECT_EQ(reports_[0].message, "radio failed to load Audio with url: http://127.0.0.1:9/radio.mp3");
      EXPECT_EQ(reports_[0].level, LogLevel::notice);
      EXPECT_TRUE(reports_[0].ignoreAtStart);  // not in the first minute after start
      EXPECT_FALSE(reports_[0].ignoreWhileSleeping);
      EXPECT_FALSE(reports_[0].componentName);
    }
  }
}

TEST_F(AudioStreamRules, TheTitleStaysWhileArtworkThatIsNoLongerNamedGoes) {
  const auto media = dir_.path() / "media";
  std::filesystem::create_directories(media);
  const auto cover = media / "cover.png";
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(cover.string())));
  auto m = model("http://127.0.0.1:9/radio.mp3", media);
  int titles = 0;
  QObject::connect(m.get(), &AudioStreamViewModel::filetitleChanged, [&] { ++titles; });
  FakeStreamPlayer& p = *players_.back();
  p.tell({"First Song", {}});
  EXPECT_EQ(m->filetitle(), "First Song");
  EXPECT_FALSE(m->hasImage());
  p.tell({"First Song", QUrl::fromLocalFile(QString::fromStdString(cover.string()))});
  EXPECT_TRUE(m->hasImage());
  EXPECT_EQ(titles, 1);
  p.tell({"", {}});
  EXPECT_EQ(m->filetitle(), "First Song");
  EXPECT_FALSE(m->hasImage());
}

// A stream's artwork from the web (a picture server on loopback) or from a file of the media
// folder, within the bounds of a fetch; never a file elsewhere, the player's own API or another
// scheme. A title that changes under the same artwork keeps it without reading it again.
TEST_F(AudioStreamRules, ArtworkComesFromTheWebOrTheMediaFolder) {
  const auto media = dir_.path() / "media";
  const auto served = dir_.path() / "served";
  std::filesystem::create_directories(media);
  std::filesystem::create_directories(served);
  QImage blue(16, 8, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  for (const auto& folder : {media, served, dir_.path()})
    ASSERT_TRUE(blue.save(QString::fromStdString((folder / "cover.png").string())));
  std::ofstream(served / "text.png") << "no picture";
  FolderHttpServer server(QString::fromStdString(served.string()));
  ASSERT_GT(server.port(), 0);
  const auto file = [](const std::filesystem::path& p) {
    return QUrl::fromLocalFile(QString::fromStdString(p.string()));
  };
  struct Row {
    const char* name;
    QUrl artwork;
    bool shown;
  };
  const Row rows[] = {
      {"from the web", QUrl(QString::fromStdString(server.url("cover.png"))), true},
      {"from the media folder", file(media / "cover.png"), true},
      {"a file outside the media folder", file(dir_.path() / "cover.png"), false},
      {"a file that leaves the media folder", file(media / ".." / "cover.png"), false},
      {"missing on the web", QUrl(QString::fromStdString(server.url("gone.png"))), false},
      {"no picture on the web", QUrl(QString::fromStdString(server.url("text.png"))), false},
      {"the player's own API", QUrl("http://127.0.0.1:8005/getScreenShot"), false},
      {"another scheme", QUrl("ftp://127.0.0.1/cover.png"), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = model("http://127.0.0.1:9/radio.mp3", media);
    FakeStreamPlayer& p = *players_.back();
    int changes = 0;
    QObject::connect(m.get(), &AudioStreamViewModel::imageResultChanged, [&] { ++changes; });
    p.tell({"Song", r.artwork});
    if (r.shown) {
      ASSERT_TRUE(spinUntil([&] { return m->hasImage(); }, 30000));
      EXPECT_EQ(m->imageResult().size(), QSize(16, 8));
      p.tell({"Next Song", r.artwork});
      EXPECT_TRUE(m->hasImage());
      EXPECT_EQ(changes, 1);
    } else {
      spinFor(500);
      EXPECT_FALSE(m->hasImage());
    }
  }
  // An answer that comes after the stream named other artwork is not shown.
  auto m = model("http://127.0.0.1:9/radio.mp3", media);
  FakeStreamPlayer& p = *players_.back();
  p.tell({"Song", QUrl(QString::fromStdString(server.url("cover.png")))});
  p.tell({"Song", {}});
  spinFor(2000);
  EXPECT_FALSE(m->hasImage());
}

TEST_F(AudioStreamRules, ClearingTheErrorOpensTheStreamAnewAndPlaysWhenItWasPlaying) {
  auto m = model("http://127.0.0.1:9/radio.mp3");
  m->play();
  EXPECT_TRUE(m->isPlaying());
  players_.back()->report(StreamState::error);
  ASSERT_TRUE(m->hasError());
  m->clearError();
  EXPECT_FALSE(m->hasError());
  ASSERT_EQ(players_.size(), 2u);
  EXPECT_EQ(players_.back()->count("play"), 1);
  EXPECT_TRUE(m->isPlaying());

  // Paused, it is opened again but waits for the next play.
  m->pause(true);
  players_.back()->report(StreamState::error);
  m->clearError();
  ASSERT_EQ(players_.size(), 3u);
  EXPECT_EQ(players_.back()->count("play"), 0);
  EXPECT_FALSE(m->isPlaying());
}

// A private icecast2 on a loopback port with a generated configuration, and ffmpeg sending it a
// tone as MP3.
class Icecast {
 public:
  Icecast(const TempDir& dir, int port) : port_(port) {
    const auto logs = dir / "icecast-logs";
    std::filesystem::create_directories(logs);
    // icecast2 refuses to run as root: it then drops to nobody, who must reach its logs.
    const bool root = geteuid() == 0;
    if (root) {
      chmod(dir.path().c_str(), 0755);
      chmod(logs.c_str(), 0777);
    }
    config_ = (dir / "icecast.xml").string();
    std::ofstream(config_) << "<icecast><limits><sources>2</sources></limits>"
                           << "<authentication><source-password>source-secret</source-password>"
                           << "<admin-user>admin</admin-user><admin-password>admin-secret</admin-password>"
                           << "</authentication><hostname>127.0.0.1</hostname>"
                           << "<listen-socket><port>" << port << "</port><bind-address>127.0.0.1</bind-address>"
                           << "</listen-socket><paths><basedir>/usr/share/icecast2</basedir><logdir>" << logs.string()
                           << "</logdir><webroot>/usr/share/icecast2/web</webroot>"
                           << "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
                           << "<logging><loglevel>2</loglevel><errorlog>error.log</errorlog>"
                           << "<accesslog>access.log</accesslog></logging><security><chroot>0</chroot>"
                           << (root ? "<changeowner><user>nobody</user><group>nogroup</group></changeowner>" : "")
                           << "</security></icecast>";
    start();
  }
  bool start() {
    server_ = std::make_unique<Server>("icecast2", QStringList{"-c", QString::fromStdString(config_)});
    if (!spinUntil([&] { return listening(port_); }, 20000)) return false;
    source_ = std::make_unique<Server>(
        "ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=44100", "-c:a", "libmp3lame", "-b:a", "64k",
                              "-content_type", "audio/mpeg", "-f", "mp3",
                              QString("icecast://source:source-secret@127.0.0.1:%1/live.mp3").arg(port_)});
    return spinUntil([&] { return admin("listmounts").find("/live.mp3") != std::string::npos; }, 20000);
  }
  void kill() {
    source_.reset();
    server_.reset();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/live.mp3"; }
  // The title on air, set like a source client would.
  bool setTitle(const std::string& percentEncoded) {
    return admin("metadata?mount=/live.mp3&mode=updinfo&song=" + percentEncoded).find("successful") !=
           std::string::npos;
  }

 private:
  std::string admin(const std::string& what) const {
    return commandOutput("curl -s --max-time 5 -u admin:admin-secret 'http://127.0.0.1:" + std::to_string(port_) +
                         "/admin/" + what + "'");
  }
  int port_;
  std::string config_;
  std::unique_ptr<Server> server_, source_;
};

class AudioStreamIcecast : public LiveComponentFixture {
 protected:
  AudioStreamIcecast() : pulse_(pulseDir_) {}
  ~AudioStreamIcecast() override {
    model_.reset();
    awaitStreamLibrariesFreed();
  }
  void SetUp() override {
    if (!onPath("icecast2") || !onPath("ffmpeg") || !onPath("curl") || !onPath("parec"))
      GTEST_SKIP() << "icecast2, ffmpeg, curl or parec missing";
    ASSERT_TRUE(pulse_.ready());
  }
  AudioStreamViewModel& open(const std::string& url) {
    auto c = streamContent(url);
    ContentRef ref = refOf(*c);
    model_ = std::make_unique<AudioStreamViewModel>(std::move(c), ref, *control_,
                                                    [] { return sharedStreamPlayer(new VlcStreamPlayer()); });
    return *model_;
  }
  // The level the null sink plays over about a second.
  double level() {
    MonitorRecording recording(pulseDir_);
    if (!recording.started()) return 0;
    spinFor(1200);
    return rmsOf(recording.stop());
  }

  TempDir pulseDir_;
  NullSinkServer pulse_;
  std::unique_ptr<AudioStreamViewModel> model_;
};

TEST_F(AudioStreamIcecast, TheTitleFollowsTheStreamAndTheStreamComesBackAfterItsServer) {
  const int port = freeTcpPort();
  Icecast icecast(dir_, port);
  ASSERT_TRUE(icecast.setTitle("First%20Song"));
  AudioStreamViewModel& m = open(icecast.url());
  m.play();
  EXPECT_TRUE(spinUntil([&] { return m.filetitle() == "First Song"; }, 60000)) << m.filetitle().toStdString();
  EXPECT_TRUE(m.isPlaying());
  EXPECT_TRUE(spinUntil([&] { return level() > 0.01; }, 30000));

  ASSERT_TRUE(icecast.setTitle("Second%20Song%20%C3%A4"));
  EXPECT_TRUE(spinUntil([&] { return m.filetitle() == QString::fromUtf8("Second Song \xC3\xA4"); }, 60000))
      << m.filetitle().toStdString();

  // The server goes: the component is in error and silent.
  icecast.kill();
  EXPECT_TRUE(spinUntil([&] { return m.hasError(); }, 60000));
  EXPECT_FALSE(m.isPlaying());

  // Back again: clearing the error plays the stream anew.
  ASSERT_TRUE(icecast.start());
  m.clearError();
  EXPECT_FALSE(m.hasError());
  EXPECT_TRUE(m.isPlaying());
  EXPECT_TRUE(spinUntil([&] { return level() > 0.01; }, 30000));
  EXPECT_FALSE(m.hasError());
  m.stop();
}

TEST_F(AudioStreamIcecast, AnUnreachableStreamIsInError) {
  AudioStreamViewModel& m = open("http://127.0.0.1:" + std::to_string(freeTcpPort()) + "/live.mp3");
  m.play();
  EXPECT_TRUE(spinUntil([&] { return m.hasError(); }, 60000));
  EXPECT_FALSE(m.isPlaying());
}

}  // namespace
}  // namespace oblanto
