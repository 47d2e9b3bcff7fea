// termination_probe FOLDER MODE LIMIT_MS: a program with the player's termination signals, whose
// orderly stop writes FOLDER/orderly and whose rescue writes FOLDER/rescued. MODE: "busy:N" keeps
// the main thread busy for N ms after start, "busy" for good; "hang" answers at once but hangs
// in its orderly stop; "slow-teardown" stops in order and then hangs; "stuck-rescue" is busy for
// good with a rescue that never returns. It
// prints "ready" once the signals are taken.
#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/termination_signals.h"

namespace {

void spin(std::chrono::steady_clock::time_point until) {
  volatile unsigned long n = 0;
  while (std::chrono::steady_clock::now() < until) n = n + 1;
}

constexpr auto kForever = std::chrono::hours(24);

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) return 2;
  QCoreApplication app(argc, argv);
  const std::string folder = argv[1];
  const std::string mode = argv[2];
  const std::chrono::milliseconds limit(std::stoi(argv[3]));
  oblanto::TerminationSignals termination(
      [folder, mode] {
        if (mode == "stuck-rescue") std::this_thread::sleep_for(kForever);
        std::ofstream(folder + "/rescued") << "rescued\n";
      },
      limit);
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [folder, mode, &termination] {
    std::ofstream(folder + "/orderly") << "orderly\n";
    if (mode == "hang") spin(std::chrono::steady_clock::now() + kForever);
    termination.orderlyStopDone();
  });
  std::puts("ready");
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  if (mode.rfind("busy:", 0) == 0) {
    spin(start + std::chrono::milliseconds(std::stoi(mode.substr(5))));
  } else if (mode != "hang" && mode != "slow-teardown") {
    spin(start + kForever);
  }
  const int status = QCoreApplication::exec();
  if (mode == "slow-teardown") spin(std::chrono::steady_clock::now() + kForever);
  return status;
}
