#pragma once

// Starts the s3rver object store (npm, installed by scripts/install-test-tools) on a free loopback
// port for one test, with its data in a folder of the test's own.

#include <QProcess>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace oblanto::testing {

std::filesystem::path s3rverExecutable();

class S3rver {
 public:
  // Buckets are created at start. `port` 0 picks a free one.
  S3rver(std::filesystem::path dataDir, std::vector<std::string> buckets, int port = 0);
  ~S3rver();

  bool running() const;
  int port() const { return port_; }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void stop();
  // Kills the server at once; safe from any thread. stop() or start() reaps it later.
  void killNow();
  // Starts again on the same port and data (after stop()).
  bool start();

 private:
  std::filesystem::path dataDir_;
  std::vector<std::string> buckets_;
  int port_;
  std::unique_ptr<QProcess> process_;
};

}  // namespace oblanto::testing
