/*
 * Runs a query in a child process and turns its outcome into a result, an empty result or an error
 * text. The input goes to the child's standard input, and the answer is read from its standard
 * output once it has exited. The exit code then decides which of the two streams counts.
 */
#include "ads/json_query.h"

#include <QProcess>
#include <QProcessEnvironment>

#include "platform/plugins/player_plugins.h"

namespace oblanto {
namespace {

constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

}  // namespace

std::filesystem::path jsonQueryProgram() {
  std::string whyNot;
  return findPlayerPlugin("oblanto-jq", whyNot);
}

JsonQueryResult runJsonQuery(const std::filesystem::path& program, const std::string& query, const QByteArray& input,
                             std::chrono::milliseconds wallTime) {
  if (program.empty()) return {std::nullopt, "the query program oblanto-jq is not installed"};
  // Exactly 8388608 bytes still pass; one more is refused before a child is started.
  if (input.size() > kMaxBytes) return {std::nullopt, "the answer is larger than 8 MiB, the limit of a query"};
  QProcess child;
  child.setProgram(QString::fromStdString(program.string()));
  child.setArguments({QString::fromStdString(query)});
  // A query reads the environment as $ENV: an app's schema must not get the player's (its
  // settings' paths, a proxy's password) into the addresses it makes.
  child.setProcessEnvironment(QProcessEnvironment());
  child.start();
  if (!child.waitForStarted(static_cast<int>(wallTime.count())))
    return {std::nullopt, "the query could not start: " + child.errorString().toStdString()};
  child.write(input);
  // The child reads to end of input before it compiles the query; with the channel left open it
  // would wait until the wall time ran out.
  child.closeWriteChannel();
  if (!child.waitForFinished(static_cast<int>(wallTime.count()))) {
    child.kill();
    // Gives the killed child up to a second to be reaped before the QProcess is destroyed.
    child.waitForFinished(1000);
    return {std::nullopt,
            "the query ran longer than " + std::to_string(wallTime.count() / 1000) + " s and was stopped"};
  }
  const QByteArray out = child.readAllStandardOutput();
  const std::string err = child.readAllStandardError().trimmed().toStdString();
  // Checked before the exit code, which means something only after a normal exit.
  if (child.exitStatus() != QProcess::NormalExit)
    return {std::nullopt, "the query was stopped at its limits (2 s of processor time, 256 MiB of memory)"};
  switch (child.exitCode()) {
    case 0:
      if (out.size() > kMaxBytes) return {std::nullopt, "the result is larger than 8 MiB"};
      return {out, std::nullopt};
    // The query ran but gave nothing: neither a result nor an error.
    case 3: return {std::nullopt, std::nullopt};
    default: return {std::nullopt, err.empty() ? "the query failed" : err};
  }
}

}  // namespace oblanto
