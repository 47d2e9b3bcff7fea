#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

struct Case {
  const char* mode;
  int limitMs;
  int exitStatus;
  bool orderly;
  bool rescued;
};

// SIGTERM while the main thread is busy, or while the orderly stop hangs. A main thread that
// comes free in time runs the orderly stop and nothing else; one that does not leaves the rescue
// to the watch thread, which ends the process once the limit has passed, even when the rescue
// itself never returns; a teardown that hangs after the orderly stop is ended without one.
TEST(TerminationSignals, ASignalEndsTheProgramWhateverItsMainThreadDoes) {
  const Case cases[] = {
      {"busy:1500", 20000, 0, true, false},
      {"busy", 1500, 128 + SIGTERM, false, true},
      {"hang", 1500, 128 + SIGTERM, true, true},
      {"slow-teardown", 1500, 0, true, false},
      {"stuck-rescue", 1500, 128 + SIGTERM, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    testing::TempDir dir;
    QProcess probe;
    probe.start(QStringLiteral(OBLANTO_TERMINATION_PROBE),
                {QString::fromStdString(dir.path().string()), QString::fromLatin1(c.mode), QString::number(c.limitMs)});
    ASSERT_TRUE(probe.waitForReadyRead(30000));
    ASSERT_TRUE(probe.readAllStandardOutput().startsWith("ready"));
    const auto sent = std::chrono::steady_clock::now();
    probe.terminate();
    ASSERT_TRUE(probe.waitForFinished(60000));
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), c.exitStatus);
    EXPECT_EQ(std::filesystem::exists(dir.path() / "orderly"), c.orderly);
    EXPECT_EQ(std::filesystem::exists(dir.path() / "rescued"), c.rescued);
    // The rescue never comes before the orderly stop had its time.
    if (c.rescued) {
      EXPECT_GE(took, std::chrono::milliseconds(c.limitMs));
    }
  }
}

}  // namespace
}  // namespace oblanto
