// Discovery against avahi-browse, in the same run: the time from a peer's start (its record
// published on side b) to this player's browser listing it, and from its end to the browser
// dropping it, each against avahi-browse -rp on the same side resolving and losing the same
// record. Run on side a of two namespaces with private daemons:
//   tests/support/with-dns-sd-pair build/release/bench/groups_discovery_bench
// Target: ours / avahi-browse <= 1.2 for both.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdlib>
#include <memory>
#include <string>

#include "groups/dns_sd_browser.h"
#include "groups/dns_sd_client.h"

namespace oblanto {
namespace {

// An unset variable reads as empty, since building a std::string from a null pointer is undefined.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// QCoreApplication keeps references to argc and argv, so they are static and outlive it.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "discovery_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = new QCoreApplication(argc, argv);
  return *a;
}

// Polls without sleeping, so a change is noticed quickly. `done` is called once more after the
// loop, so a condition met right at the time limit still counts.
template <class Done>
bool spin(Done done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  return done();
}

void BM_DiscoveryAgainstAvahiBrowse(benchmark::State& state) {
  app();
  if (env("DNSSD_NS_B").empty()) {
    state.SkipWithError("run under tests/support/with-dns-sd-pair");
    return;
  }
  DnsSdClient client;
  DnsSdBrowser browser(client, "_oblanto._tcp");
  std::string listed, dropped;
  // Only the latest serial is kept. Each round has its own, so round 1 waits for B1 and a leftover
  // B0 cannot end it.
  QObject::connect(&browser, &DnsSdBrowser::added, [&](const DnsSdBrowser::Txt& txt, const ServiceEndpoint&) {
    if (auto it = txt.find("serial"); it != txt.end()) listed = it->second;
  });
  QObject::connect(&browser, &DnsSdBrowser::removed, [&](const DnsSdBrowser::Txt& txt) {
    if (auto it = txt.find("serial"); it != txt.end()) dropped = it->second;
  });
  browser.start();
  // One avahi-browse serves every round, so its start is not in the figures. It keeps running and
  // prints further lines as records come and go.
  QProcess avahi;
  avahi.start("avahi-browse", {"-rp", "_oblanto._tcp"});
  avahi.waitForStarted();
  QByteArray seen;
  double oursAdd = 0, avahiAdd = 0, oursDrop = 0, avahiDrop = 0;
  int round = 0;
  for (auto _ : state) {
    const std::string serial = "B" + std::to_string(round);
    const QString name = QString::fromStdString("Bench" + std::to_string(round++));
    QElapsedTimer t;
    QProcess peer;
    // The clock starts before the peer process does, so both sides' listing times include the same
    // launch of avahi-publish.
    t.start();
    peer.start("ip", {"netns", "exec", QString::fromStdString(env("DNSSD_NS_B")), "env",
                      "DBUS_SYSTEM_BUS_ADDRESS=" + QString::fromStdString(env("DNSSD_BUS_B")), "avahi-publish", "-s",
                      name, "_oblanto._tcp", "4000", "serial=" + QString::fromStdString(serial), "name=" + name,
                      "type=macos_player", "host=hb", "ip=" + QString::fromStdString(env("DNSSD_ADDR_B"))});
    qint64 ours = -1, theirs = -1;
    spin([&] {
      // Output is accumulated because one read may end in the middle of a line.
      seen += avahi.readAllStandardOutput();
      if (ours < 0 && listed == serial) ours = t.nsecsElapsed();
      // In the parsable output "=;" opens a resolved record, while "+;" only says that one was
      // found. The ";" after the name keeps Bench1 from matching Bench10.
      if (theirs < 0 && seen.contains("=;") && seen.contains(name.toUtf8() + ";")) theirs = t.nsecsElapsed();
      return ours >= 0 && theirs >= 0;
    });
    oursAdd += ours / 1e6;
    avahiAdd += theirs / 1e6;
    // The name from the listing lines must go, or it would already satisfy half of the check for
    // the removal.
    seen.clear();
    t.restart();
    // avahi-publish holds its record only while it runs, so ending it withdraws the service.
    peer.terminate();
    ours = theirs = -1;
    spin([&] {
      seen += avahi.readAllStandardOutput();
      if (ours < 0 && dropped == serial) ours = t.nsecsElapsed();
      if (theirs < 0 && seen.contains("-;") && seen.contains(name.toUtf8() + ";")) theirs = t.nsecsElapsed();
      return ours >= 0 && theirs >= 0;
    });
    oursDrop += ours / 1e6;
    avahiDrop += theirs / 1e6;
    seen.clear();
    // Reaped after both times are taken, so the peer's exit does not count and its QProcess is not
    // destroyed while running.
    peer.waitForFinished(10000);
  }
  avahi.terminate();
  avahi.waitForFinished(10000);
  const double n = static_cast<double>(state.iterations());
  state.counters["listed_ms"] = oursAdd / n;
  state.counters["avahi_listed_ms"] = avahiAdd / n;
  // A ratio of the sums equals the ratio of the means: 60 ms against 50 ms over ten rounds gives
  // 1.2, as 6 against 5 does.
  state.counters["listed_ratio"] = avahiAdd > 0 ? oursAdd / avahiAdd : 0;
  state.counters["dropped_ms"] = oursDrop / n;
  state.counters["avahi_dropped_ms"] = avahiDrop / n;
  state.counters["dropped_ratio"] = avahiDrop > 0 ? oursDrop / avahiDrop : 0;
}
BENCHMARK(BM_DiscoveryAgainstAvahiBrowse)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace oblanto
