/*
 * Runs s3rver as a child process and learns from its output where it listens. The constructor
 * calls start(), which ends any earlier process, installs the tool if it is absent and reads
 * output until the port appears. That port is kept, so a later start() serves the same address and
 * data. killNow() just sends a signal; the process object stays until stop() clears it.
 */
#include "content/s3rver.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <signal.h>

#include <cstdlib>

namespace oblanto::testing {

// A non-empty OBLANTO_TOOLS_DIR wins over the cache folder under HOME. With neither set the path
// is relative to the working directory.
std::filesystem::path s3rverExecutable() {
  std::filesystem::path tools;
  if (const char* dir = std::getenv("OBLANTO_TOOLS_DIR"); dir && *dir) tools = dir;
  else if (const char* home = std::getenv("HOME"); home && *home) tools = std::filesystem::path(home) / ".cache/oblanto-test-tools";
  return tools / "node_modules/.bin/s3rver";
}

S3rver::S3rver(std::filesystem::path dataDir, std::vector<std::string> buckets, int port)
    : dataDir_(std::move(dataDir)), buckets_(std::move(buckets)), port_(port) {
  start();
}

S3rver::~S3rver() { stop(); }

bool S3rver::running() const { return process_ && process_->state() == QProcess::Running; }

bool S3rver::start() {
  stop();
  std::filesystem::create_directories(dataDir_);
  if (!std::filesystem::exists(s3rverExecutable())) {
    // Normally done by scripts/test; idempotent and locked, so parallel tests may all ask.
    QProcess::execute(QString::fromUtf8(OBLANTO_SOURCE_DIR "/scripts/install-test-tools"), {});
  }
  process_ = std::make_unique<QProcess>();
  auto env = QProcessEnvironment::systemEnvironment();
  // Listing pages use a cipher that Node 20 keeps in its legacy provider.
  env.insert("NODE_OPTIONS", "--openssl-legacy-provider");
  process_->setProcessEnvironment(env);
  process_->setProcessChannelMode(QProcess::MergedChannels);
  QStringList args{"-d", QString::fromStdString(dataDir_.string()), "-a", "127.0.0.1", "-p", QString::number(port_),
                   "--no-vhost-buckets"};
  for (const auto& bucket : buckets_) args << "--configure-bucket" << QString::fromStdString(bucket);
  process_->start(QString::fromStdString(s3rverExecutable().string()), args);
  if (!process_->waitForStarted(10'000)) return false;
  // Output is collected over all reads, because the line with the port may arrive in pieces.
  QByteArray output;
  static const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 20'000 && process_->state() == QProcess::Running) {
    process_->waitForReadyRead(200);
    output += process_->readAll();
    auto match = listening.match(QString::fromUtf8(output));
    if (match.hasMatch()) {
      // Replaces a requested port of 0 with the real one, which endpoint() and the next start()
      // then use.
      port_ = match.captured(1).toInt();
      return true;
    }
  }
  return false;
}

void S3rver::killNow() {
  // Uses the system call because a QProcess may not be driven from another thread.
  if (process_ && process_->processId() > 0) ::kill(pid_t(process_->processId()), SIGKILL);
}

void S3rver::stop() {
  if (!process_) return;
  if (process_->state() != QProcess::NotRunning) {
    process_->terminate();
    // A server that ignores the polite request for 5 s is killed, so the port is free for a
    // restart.
    if (!process_->waitForFinished(5'000)) {
      process_->kill();
      process_->waitForFinished(5'000);
    }
  }
  process_.reset();
}

}  // namespace oblanto::testing
