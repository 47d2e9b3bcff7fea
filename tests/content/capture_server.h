#pragma once

// A loopback HTTP listener for tests: records each request it receives and answers it with the
// reply the test chose (or never answers, to play a hung peer).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace oblanto::testing {

struct CapturedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct CannedReply {
  int status = 200;
  std::string contentType = "text/plain";
  std::string body;
  bool hang = false;  // keep the connection open without an answer
  // The Content-Length sent when it is not the body's: a longer one plays an answer cut short.
  std::optional<std::size_t> announcedLength{};
};

class CaptureServer {
 public:
  using Responder = std::function<CannedReply(const CapturedRequest&)>;
  explicit CaptureServer(Responder responder = nullptr);
  ~CaptureServer();

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<CapturedRequest> requests() const;
  // Waits (bounded) until `count` requests arrived.
  bool waitForRequests(std::size_t count, int timeoutMs = 10'000) const;
  bool waitFor(const std::function<bool(const std::vector<CapturedRequest>&)>& done, int timeoutMs = 30'000) const;

 private:
  void run();
  void serve(int fd);

  Responder responder_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<CapturedRequest> requests_;
  std::vector<int> hung_;
  std::thread thread_;
};

}  // namespace oblanto::testing
