#include "platform/process/hb_process_helper.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>
#include <climits>

#include "base/logging/log.h"
#include "base/text.h"
#include "platform/process/tool_paths.h"

namespace oblanto {
namespace {

constexpr const char* kNonZeroExit = "Process exited with non-zero code";
// How long an ended tool gets to go after it is asked, and again after it is killed.
constexpr int kEndGraceMs = 5000;

QStringList qtArguments(const HBProcessHelper::Arguments& arguments) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(arguments.size()));
  for (const auto& a : arguments) list << QString::fromStdString(a);
  return list;
}

std::string printed(const HBProcessHelper::Arguments& arguments) {
  std::string out = "[";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i) out += ", ";
    out += '"' + arguments[i] + '"';
  }
  return out + "]";
}

bool hasControlCharacter(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// What is left of a run's limit, for Qt's waits (at least 1 ms: 0 would not wait at all).
int remainingMs(const QDeadlineTimer& deadline) {
  return static_cast<int>(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), INT_MAX)));
}

// Waits for the child until the deadline; a child still running then is asked to end, then
// killed. Throws when the limit was reached, after the child is gone (or given up on).
void waitWithin(QProcess& process, const QDeadlineTimer& deadline, std::chrono::milliseconds limit,
                const std::filesystem::path& command) {
  while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
    process.waitForFinished(remainingMs(deadline));
  if (process.state() == QProcess::NotRunning) return;
  const std::string seconds = fmt::format("{:g}", static_cast<double>(limit.count()) / 1000.0);
  LOG_WARNING("{} did not end within {} s; it is ended", command.string(), seconds);
  process.terminate();  // sudo hands this on to its tool
  if (!process.waitForFinished(kEndGraceMs)) {
    process.kill();
    process.waitForFinished(kEndGraceMs);
  }
  throw CommandError(CommandError::Kind::runtimeError, "Process did not end within " + seconds + " s");
}

std::optional<std::string> utf8(const QByteArray& bytes) {
  std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (!isValidUtf8(text)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> HBProcessHelper::executeCommand(const std::filesystem::path& command,
                                                           const Arguments& arguments,
                                                           std::chrono::milliseconds limit) {
  const QDeadlineTimer deadline(limit);
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.start(QString::fromStdString(command.string()), qtArguments(arguments));
  LOG_DEBUG("execute Command: {} {}", command.string(), printed(arguments));
  if (!process.waitForStarted(remainingMs(deadline))) {
    throw CommandError(CommandError::Kind::runtimeError,
                       "could not start " + command.string() + ": " + process.errorString().toStdString());
  }
  // Qt reads both pipes while it waits, so a talkative child never blocks on a full pipe.
  waitWithin(process, deadline, limit, command);
  const auto output = utf8(process.readAllStandardOutput());
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return output;
  const auto error = utf8(process.readAllStandardError());
  if (error && !error->empty()) throw CommandError(CommandError::Kind::runtimeError, *error);
  if (output && !output->empty()) throw CommandError(CommandError::Kind::runtimeError, *output);
  throw CommandError(CommandError::Kind::runtimeError, kNonZeroExit);
}

std::optional<std::string> HBProcessHelper::refusal(const std::filesystem::path& command, const Arguments& arguments) {
  if (!command.is_absolute()) return "the command is not an absolute path";
  if (hasControlCharacter(command.string())) return "the command holds a control character";
  for (const auto& a : arguments)
    if (hasControlCharacter(a)) return "an argument holds a line break or another control character";
  return std::nullopt;
}

void HBProcessHelper::executePrivileged(const std::string& password, const std::filesystem::path& command,
                                        const Arguments& arguments, std::chrono::milliseconds limit) {
  executePrivileged(password, command, arguments, {}, limit);
}

void HBProcessHelper::executePrivileged(const std::string& password, const std::filesystem::path& command,
                                        const Arguments& arguments, std::string_view input,
                                        std::chrono::milliseconds limit) {
  if (auto refused = refusal(command, arguments)) throw CommandError(CommandError::Kind::runtimeError, *refused);
  // sudo reads one line: a password with a line break would be cut and the rest left to the tool.
  if (hasControlCharacter(password))
    throw CommandError(CommandError::Kind::runtimeError, "the password holds a control character");
  // -S: the password from standard input; -k: never a cached credential; -p "": no prompt;
  // "--": the tool and its arguments are never read as sudo's own options.
  Arguments sudoArguments{"-S", "-k", "-p", "", "--", command.string()};
  sudoArguments.insert(sudoArguments.end(), arguments.begin(), arguments.end());
  LOG_DEBUG("execute privileged Command: {} {}", command.string(), printed(arguments));

  const QDeadlineTimer deadline(limit);
  QProcess process;
  // sudo's messages and the tool's output go where the player's own go.
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  const std::filesystem::path sudo = ToolPaths::path(Tool::sudo);
  process.start(QString::fromStdString(sudo.string()), qtArguments(sudoArguments));
  if (!process.waitForStarted(remainingMs(deadline)))
    throw CommandError(CommandError::Kind::runtimeError,
                       "could not start sudo: " + process.errorString().toStdString());
  // One buffer, reserved whole, so that no copy of the secrets is left behind by a reallocation.
  std::string line;
  line.reserve(password.size() + 1 + input.size());
  line.append(password).append("\n").append(input);
  const qint64 written = process.write(line.data(), static_cast<qint64>(line.size()));
  const auto expected = static_cast<qint64>(line.size());
  std::fill(line.begin(), line.end(), '\0');
  if (written != expected || !process.waitForBytesWritten(remainingMs(deadline))) {
    process.closeWriteChannel();
    try {
      waitWithin(process, deadline, limit, sudo);
    } catch (const CommandError&) {
      // the writing error is the one to report
    }
    throw CommandError(CommandError::Kind::writingError, "error while writing");
  }
  process.closeWriteChannel();
  waitWithin(process, deadline, limit, sudo);
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    throw CommandError(CommandError::Kind::runtimeError, kNonZeroExit);
}

}  // namespace oblanto
