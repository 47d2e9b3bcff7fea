#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "api/model/api_exchange.h"

namespace oblanto {

// The embedded HTTP server of the local API, on cpp-httplib. Every request, whatever its method
// and path, goes to one handler, called on the server's own threads.
// Hardened against slow and greedy clients: a request head must arrive within kHeadDeadline of
// the connection's turn (or of the previous answer), a kept-alive connection idle for
// kKeepAliveIdle is closed (and every idle one at the stop), a head may hold kMaxHeadBytes, a
// body kMaxBodyBytes (413 beyond; a request may be let through to kMaxLargeBodyBytes by the body
// rule, which sees its head before the body is read), at most kMaxConnectionsPerAddress are
// served at once for one remote address (this machine's 127.0.0.1 and ::1, which every local
// program shares, by time alone) and kMaxConnections in all.
// A connection beyond those is closed at once, unless every worker is taken and one connection
// has waited kEvictableAfter for its head: that one is closed for it. So slow clients never hold
// every worker, and one local program cannot shut out the others. A worker left idle for kWorkerIdle ends, so the
// threads a burst made go again. The port is the server's alone: no other socket may bind it beside it.
class HttpApiServer {
 public:
  using Handler = std::function<ApiResponse(const ApiRequest&)>;
  // Given a request's head (no body yet): the bytes its body may hold, or the answer it gets
  // without its body being read.
  using BodyRule = std::function<std::variant<std::size_t, ApiResponse>(const ApiRequest& head)>;

  static constexpr std::chrono::seconds kHeadDeadline{5};
  static constexpr std::chrono::seconds kEvictableAfter{1};
  static constexpr std::chrono::seconds kKeepAliveIdle{5};
  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
  static constexpr std::size_t kMaxBodyBytes = 64 * 1024;
  static constexpr std::size_t kMaxLargeBodyBytes = std::size_t{64} << 20;
  static constexpr std::size_t kMaxConnections = 256;
  static constexpr std::size_t kMaxConnectionsPerAddress = 16;
  static constexpr std::chrono::seconds kWorkerIdle{5};

  explicit HttpApiServer(Handler handler, BodyRule bodyRule = {});
  ~HttpApiServer();  // stops
  HttpApiServer(const HttpApiServer&) = delete;
  HttpApiServer& operator=(const HttpApiServer&) = delete;

  // Binds `address` (an IP literal; "::" takes IPv4 and IPv6) and `port` (0: any free port) and
  // serves on a thread of its own; false when the port cannot be had.
  bool start(const std::string& address, int port);
  // How long a kept-alive connection may wait for its next request, from the next start on.
  void setKeepAliveIdle(std::chrono::milliseconds idle);
  // Closes the listening socket and every connection that waits for a request at once; a
  // connection being answered ends once its answer is out, on a thread of its own, so the
  // caller never waits for a handler. The destructor waits for them.
  void stop();
  bool running() const;
  // The port bound by the last start.
  int port() const;
  // Why the last start failed (an errno value: EADDRINUSE for a port taken), 0 when it did not.
  int startError() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace oblanto
