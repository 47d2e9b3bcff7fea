// A 1 MB JPEG handed over inline on the connection to the selected screen: from the hub's send
// (base64 included) to the peer's answer handled, against socat sending the same line and reading
// the answer line, in the same run, alternating. Both sides time the transfer on a connection
// already set up: socat's clock starts when it is connected and is given the line, so its process
// start is not counted, and it sends without waiting for acknowledgements (nodelay) as the hub does. The peer is the
// discovery listener on the loopback, answering as an actor does (the request echoed with its placement); an answer
// that is not that fails the run. The benchmark waits for either answer asleep, as the player's loop waits: the hub's
// answer comes as an event, socat's as a write to its file, which is watched. The summary gives both as min / median /
// max, the ratio of the medians and the ratio pair by pair.
//   build/release/bench/groups_flingo_inline_bench
// Target: ours / socat <= 1.5 (medians).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/settings/settings.h"
#include "event_waits.h"
#include "groups/flingo_hub.h"
#include "groups/flingo_peer_listener.h"
#include "machine_load.h"
#include "round_figures.h"

namespace oblanto {
namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "flingo_inline_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = new QCoreApplication(argc, argv);
  return *a;
}

void BM_InlineJpegAgainstSocat(benchmark::State& state) {
  app();
  QTemporaryDir home;
  qputenv("OBLANTO_HOME", home.path().toUtf8());
  settings::flingoType.set("controller");
  settings::enableFlingoTouchpad.set(true);
  settings::flingoIPTop.set("127.0.0.1");

  FlingoPeerListener::Options options;
  options.isPeer = [](const QHostAddress&) { return true; };
  FlingoPeerListener listener(options, [](PeerMessage&& message, const QHostAddress&) {
    FlingoData placed;
    placed.id = "FLINGO-BENCH";
    placed.x = placed.y = 0;
    placed.width = placed.height = 1;
    return std::optional<PeerReply>(flingoReply(std::move(message), false, placed));
  });
  if (!listener.listen()) {
    state.SkipWithError("cannot listen");
    return;
  }
  FlingoHub hub(FlingoHub::Options{"BENCH", std::nullopt});
  ScreenModel screen;
  screen.ip = "127.0.0.1";
  screen.endpoint = ServiceEndpoint{"bench", "127.0.0.1", listener.port(), 1};
  hub.setSelectedFlingoScreen(screen);
  if (!bench::waitUntil([&] { return hub.connectionReady(); })) {
    state.SkipWithError("no connection");
    return;
  }

  std::string jpeg(1 << 20, '\0');
  std::mt19937 random(7);
  for (auto& c : jpeg) c = static_cast<char>(random());
  // The line socat sends: what the hub puts on the wire.
  nlohmann::json object{{"data", encodeBase64(jpeg)}};
  completeHandOver(object, FlingoType::image, "top", true, false);
  object["method"] = "flingo";
  const QString lineFile = home.filePath("line");
  const QString replyFile = home.filePath("reply");
  {
    QFile f(lineFile);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(object.dump() + "\r\n"));
  }

  const std::string sentData = object.at("data").get<std::string>();
  // socat's answer is the actor's: the picture echoed whole, with the placement.
  auto echoed = [&](const QByteArray& reply) {
    const auto answer = nlohmann::json::parse(reply.constData(), reply.constData() + reply.size(), nullptr, false);
    return answer.is_object() && answer.value("id", "") == "FLINGO-BENCH" && answer.value("data", "") == sentData;
  };

  std::vector<double> ours, theirs, ratios;
  const double loadBefore = bench::loadAverage();
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const auto before = hub.flingoedComponents().size();
    hub.send(FlingoType::image, nlohmann::json{{"data", encodeBase64(jpeg)}}, ScreenRegion::Top, false);
    if (!bench::waitUntil([&] { return hub.flingoedComponents().size() > before; })) {
      state.SkipWithError("no answer to the hub");
      return;
    }
    ours.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    hub.removeFlingoedComponent(hub.flingoedComponents().back());

    // socat connected first, as the hub is: the listener holds its session and the hub's. It reads
    // the line from its file and writes the answer to another, without a pipe to this process; its
    // clock starts when its connection is seen, which may be after its first bytes went out.
    // The answer file is watched, so that its writes wake the wait as the hub's answer does.
    {
      QFile empty(replyFile);
      empty.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    QFileSystemWatcher answerWritten{QStringList{replyFile}};
    QProcess socat;
    socat.start("socat", {"-b", "1048576", "-t", "30", "OPEN:" + lineFile + ",rdonly,ignoreeof!!CREATE:" + replyFile,
                          "TCP:127.0.0.1:" + QString::number(listener.port()) + ",nodelay"});
    if (!socat.waitForStarted(10000) || !bench::waitUntil([&] { return listener.sessionCount() == 2; }, 10000)) {
      state.SkipWithError("socat did not connect");
      return;
    }
    t.restart();
    QFile reply(replyFile);
    if (!bench::waitUntil([&] {
          const qint64 size = QFileInfo(replyFile).size();
          if (size < 2 || (!reply.isOpen() && !reply.open(QIODevice::ReadOnly))) return false;
          reply.seek(size - 2);
          return reply.read(2) == "\r\n";
        })) {
      state.SkipWithError("no answer to socat");
      return;
    }
    theirs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    ratios.push_back(ours.back() / theirs.back());
    socat.kill();
    socat.waitForFinished(5000);
    reply.seek(0);
    if (!echoed(reply.readAll())) {
      state.SkipWithError("socat's answer is not the actor's");
      return;
    }
    bench::waitUntil([&] { return listener.sessionCount() == 1; }, 10000);
  }
  const double ratio = bench::medianOf(ours) / bench::medianOf(theirs);
  state.counters["ours_ms"] = bench::medianOf(ours);
  state.counters["socat_ms"] = bench::medianOf(theirs);
  state.counters["ratio"] = ratio;
  std::printf("1 MB inline hand-over (min / median / max of %zu): hub %s ms, socat %s ms; ratio of the medians %.2f "
              "(target <= 1.5): %s; pair by pair %s; load average %.1f to %.1f\n",
              ours.size(), bench::spreadOf(ours).c_str(), bench::spreadOf(theirs).c_str(), ratio,
              ratio <= 1.5 ? "met" : "missed", bench::spreadOf(ratios).c_str(), loadBefore, bench::loadAverage());
}
BENCHMARK(BM_InlineJpegAgainstSocat)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace oblanto
