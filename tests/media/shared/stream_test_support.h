#pragma once

// Real stream servers on loopback for the stream tests (ffmpeg, cvlc, python3 -m http.server),
// and a view stand-in that reads the frame numbers of scripts/make-frame-clip.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QUdpSocket>
#include <QVideoFrame>
#include <QVideoSink>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/frame_code.h"
#include "media/shared/vlc_stream_player.h"
#include "playlist/model/content/content_type.h"
#include "support/event_loop_wait.h"
#include "support/temp_dir.h"

namespace oblanto::testing {

// libVLC frees its objects on workers: waits for them after the posted deletions, so that each
// case starts clean.
inline void awaitStreamLibrariesFreed() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  spinUntil([] { return VlcStreamPlayer::liveLibraries() == 0; }, 30000);
}

// A loopback port nothing listens on now.
inline int freeTcpPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

inline int freeUdpPort() {
  QUdpSocket s;
  s.bind(QHostAddress::LocalHost, 0);
  return s.localPort();
}

// Something listens on the loopback TCP port (read from /proc, without taking the connection).
inline bool listening(int port) {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile f(table);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray want = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : f.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() > 3 && fields[1].endsWith(":" + want) && fields[3] == "0A") return true;
    }
  }
  return false;
}

// One server process, killed when it goes; `home`, the folder it keeps its files in, goes after it.
class Server {
 public:
  Server(const QString& program, const QStringList& arguments, std::unique_ptr<TempDir> home = nullptr)
      : home_(std::move(home)) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(program, arguments);
    process_.waitForStarted(10000);
  }
  ~Server() { kill(); }
  void kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(10000);
  }
  bool running() const { return process_.state() == QProcess::Running; }

 private:
  std::unique_ptr<TempDir> home_;
  QProcess process_;
};

// ffmpeg sending the clip as MPEG-TS at its own pace, looping, to a UDP port or as the one client
// of an HTTP server.
inline std::unique_ptr<Server> ffmpegUdp(const QString& clip, int port) {
  return std::make_unique<Server>(
      "ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i", clip, "-c", "copy",
                            "-f", "mpegts", QString("udp://127.0.0.1:%1?pkt_size=1316").arg(port)});
}

inline std::unique_ptr<Server> ffmpegHttp(const QString& clip, int port) {
  auto s = std::make_unique<Server>(
      "ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i", clip, "-c", "copy",
                            "-f", "mpegts", "-listen", "1", QString("http://127.0.0.1:%1/live.ts").arg(port)});
  spinUntil([port] { return listening(port); }, 20000);
  return s;
}

// cvlc refuses to run as root: there it runs as nobody. Its home and runtime folder are a folder of
// its own, gone with it, and it finds no session bus: under a display it would start a bus of its
// own, which outlives it, and it left the bus's socket, its settings and its sound client's folder
// in /tmp.
inline std::unique_ptr<Server> cvlcHttp(const QString& clip, int port) {
  auto home = std::make_unique<TempDir>();
  const std::filesystem::path runtime = home->path() / "runtime";
  std::filesystem::create_directory(runtime);
  const QString homePath = QString::fromStdString(home->path().string());
  QStringList args{"HOME=" + homePath,
                   "XDG_RUNTIME_DIR=" + QString::fromStdString(runtime.string()),
                   "DBUS_SESSION_BUS_ADDRESS=unix:path=" + homePath + "/no-bus",
                   "cvlc",
                   "-I",
                   "dummy",
                   "--no-video",
                   "--no-audio",
                   "--loop",
                   clip,
                   "--sout",
                   QString("#standard{access=http,mux=ts,dst=127.0.0.1:%1/live.ts}").arg(port)};
  QString program = "env";
  if (geteuid() == 0) {
    if (const passwd* nobody = ::getpwnam("nobody")) {
      for (const auto& folder : {home->path(), runtime})
        if (::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) ADD_FAILURE() << "chown " << folder;
    }
    args = QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "env"} + args;
    program = "setpriv";
  }
  auto s = std::make_unique<Server>(program, args, std::move(home));
  spinUntil([port] { return listening(port); }, 20000);
  return s;
}

// A view stand-in: the numbers of the frames it is given, and when.
struct FrameLog {
  QVideoSink sink;
  std::vector<int> numbers;
  std::vector<qint64> times;
  QElapsedTimer clock;
  FrameLog() {
    clock.start();
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [this](const QVideoFrame& frame) {
      const int n = frameNumber(frame);
      if (n < 0) return;
      numbers.push_back(n);
      times.push_back(clock.elapsed());
    });
  }
  int last() const { return numbers.empty() ? -1 : numbers.back(); }
  std::size_t count() const { return numbers.size(); }
  // Frames seen since `from` whose number is above the one before.
  int rising(std::size_t from = 0) const {
    int n = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < numbers.size(); ++i) n += numbers[i] > numbers[i - 1];
    return n;
  }
};

struct StreamSpec {
  std::optional<std::string> url;
  std::optional<float> speed{};
  bool loop = false;
  bool subtitle = false;
  std::optional<std::string> epgid{};
};

// A full-slide stream element shown when the slide starts.
inline std::shared_ptr<ContentType> streamElement(const std::string& id, const StreamSpec& spec) {
  auto c = std::make_shared<ContentType>();
  c->id = id;
  c->params = std::make_shared<ContentParamsType>();
  c->params->name = id;
  c->params->time.start = true;
  c->params->time.loop = spec.loop;
  c->params->position = {"relative", 0, 0, 0, 1, 1};
  c->data = std::make_shared<DataType>();
  c->data->type = ComponentType::stream;
  c->data->setUrl(spec.url);
  c->data->setSpeed(spec.speed);
  c->data->subtitle = spec.subtitle;
  if (spec.epgid) c->editMetadata().push_back(MetaType{*spec.epgid, "epgid", std::nullopt});
  return c;
}

}  // namespace oblanto::testing
