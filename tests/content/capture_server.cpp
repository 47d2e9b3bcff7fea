/*
 * Plays an HTTP server on a loopback port with one background thread. The constructor binds the
 * socket and starts the thread, which takes a connection, reads one request, asks the responder
 * for a reply, records the request, then answers or leaves the socket open. Connections are served
 * one after another, so a slow client holds up the next. The test thread shares requests_ with it
 * under mutex_, and changed_ wakes the waiting calls after each addition.
 */
#include "content/capture_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace oblanto::testing {

CaptureServer::CaptureServer(Responder responder) : responder_(std::move(responder)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listenFd_, 16);
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, so that run() finds the socket already listening.
  thread_ = std::thread([this] { run(); });
}

CaptureServer::~CaptureServer() {
  // The thread checks the flag between polls of 50 ms. The descriptors are closed after the join,
  // because the thread uses listenFd_ and hung_ without a lock.
  stopping_ = true;
  thread_.join();
  ::close(listenFd_);
  for (int fd : hung_) ::close(fd);
}

std::vector<CapturedRequest> CaptureServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool CaptureServer::waitForRequests(std::size_t count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

bool CaptureServer::waitFor(const std::function<bool(const std::vector<CapturedRequest>&)>& done,
                            int timeoutMs) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with mutex_ held, so it must not call requests() or a wait on this server:
  // the mutex is not recursive.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(requests_); });
}

void CaptureServer::run() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd >= 0) serve(fd);
  }
}

void CaptureServer::serve(int fd) {
  std::string data;
  char buf[8192];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool keepAlive = true;
  while (keepAlive && !stopping_ && std::chrono::steady_clock::now() < deadline) {
    auto headEnd = data.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      auto n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, std::size_t(n));
      continue;
    }
    CapturedRequest request;
    std::string head = data.substr(0, headEnd);
    auto lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    auto sp1 = requestLine.find(' ');
    auto sp2 = requestLine.rfind(' ');
    request.method = requestLine.substr(0, sp1);
    request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    // For "GET / HTTP/1.1" the line end is at 14, so the headers start at 16.
    std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
      auto end = head.find("\r\n", at);
      if (end == std::string::npos) end = head.size();
      std::string line = head.substr(at, end - at);
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // A repeated header keeps its last value.
        request.headers[name] = value;
      }
      at = end + 2;
    }
    std::size_t length = 0;
    if (auto found = request.headers.find("content-length"); found != request.headers.end())
      length = std::stoul(found->second);
    // The first reads may already hold part of the body. If the peer closes early or the deadline
    // passes, the body is recorded as far as it came.
    while (data.size() < headEnd + 4 + length && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      auto n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, std::size_t(n));
    }
    request.body = data.substr(headEnd + 4, length);
    data.erase(0, std::min(data.size(), headEnd + 4 + length));
    // Called without the lock, so a responder may call requests(); the current request is not in
    // it yet.
    CannedReply reply = responder_ ? responder_(request) : CannedReply{};
    keepAlive = false;  // one request per connection keeps the listener simple
    {
      // Recorded before the reply goes out, so a client that has its answer is sure to find its
      // request here.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    changed_.notify_all();
    if (reply.hang) {
      // Skips the close below; the destructor closes the descriptor.
      hung_.push_back(fd);
      return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.contentType +
                      "\r\nContent-Length: " + std::to_string(reply.announcedLength.value_or(reply.body.size())) +
                      "\r\nConnection: close\r\n\r\n" + reply.body;
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
  }
  ::close(fd);
}

}  // namespace oblanto::testing
