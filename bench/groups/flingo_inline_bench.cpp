// A 1 MB JPEG handed over inline on the connection to the selected screen: from the hub's send
// (base64 included) to the peer's answer handled, against socat sending the same line and reading
// the answer line, in the same run, alternating. The peer is the discovery listener on the
// loopback, answering as an actor does (the request echoed with its placement).
//   build/release/bench/groups_flingo_inline_bench
// Target: ours / socat <= 1.5.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <random>
#include <string>

#include "base/encoding.h"
#include "base/settings/settings.h"
#include "groups/flingo_hub.h"
#include "groups/flingo_peer_listener.h"

namespace oblanto {
namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "flingo_inline_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = new QCoreApplication(argc, argv);
  return *a;
}

template <class Done>
bool spin(Done done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  return done();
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
  hub.setSelectedFlingoScreen(screen, false);
  if (!spin([&] { return hub.connectionReady(); })) {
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
  {
    QFile f(lineFile);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(object.dump() + "\r\n"));
  }

  double ours = 0, theirs = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const auto before = hub.flingoedComponents().size();
    hub.send(FlingoType::image, nlohmann::json{{"data", encodeBase64(jpeg)}}, ScreenRegion::Top, false);
    if (!spin([&] { return hub.flingoedComponents().size() > before; })) {
      state.SkipWithError("no answer to the hub");
      return;
    }
    ours += t.nsecsElapsed() / 1e6;
    hub.removeFlingoedComponent(hub.flingoedComponents().back());

    QProcess socat;
    t.restart();
    socat.setStandardInputFile(lineFile);
    socat.start("socat", {"-t", "30", "-", "TCP:127.0.0.1:" + QString::number(listener.port())});
    QByteArray reply;
    if (!spin([&] {
          reply += socat.readAllStandardOutput();
          return reply.contains("\r\n");
        })) {
      state.SkipWithError("no answer to socat");
      return;
    }
    theirs += t.nsecsElapsed() / 1e6;
    socat.kill();
    socat.waitForFinished(5000);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["socat_ms"] = theirs / n;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_InlineJpegAgainstSocat)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace oblanto
