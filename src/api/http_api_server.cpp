#include "api/http_api_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "api/model/request_dispatch.h"
#include "api/model/request_log_limit.h"
#include "base/logging/log.h"

namespace oblanto {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kReadTimeout{5};
constexpr std::chrono::seconds kWriteTimeout{5};
constexpr std::size_t kKeepAliveRequests = 100;
// An answer below this is sent as it is: it fits in one packet either way.
constexpr std::size_t kMinCompressedBytes = 1400;

// Set while the accept thread runs a connection it has no worker for: it is closed at once.
thread_local bool tNoWorker = false;
// Set once the handler has answered the request being served on this thread.
thread_local bool tHandled = false;
// Set once the head of the request being served on this thread passed the body check.
thread_local bool tBodyAllowed = false;
// Set once that request was answered before its body was read: its connection ends.
thread_local bool tAnsweredEarly = false;

// The address of a socket's end as text: IPv6 without brackets, IPv4-mapped IPv6 as IPv4.
void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  std::array<char, INET6_ADDRSTRLEN> text{};
  ip.clear();
  port = -1;
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    if (inet_ntop(AF_INET, &v4.sin_addr, text.data(), text.size())) ip = text.data();
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      in_addr v4{};
      std::memcpy(&v4, v6.sin6_addr.s6_addr + 12, sizeof v4);
      if (inet_ntop(AF_INET, &v4, text.data(), text.size())) ip = text.data();
    } else if (inet_ntop(AF_INET6, &v6.sin6_addr, text.data(), text.size())) {
      ip = text.data();
    }
    port = ntohs(v6.sin6_port);
  }
}

int remainingMs(Clock::time_point deadline, std::chrono::milliseconds cap) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), cap).count());
}

bool waitFor(int socket, short events, int timeoutMs) {
  pollfd p{socket, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

// A connection's stream with a deadline for each request head and a cap on its size. Reads are
// buffered: the request parser reads a byte at a time.
class DeadlineStream final : public httplib::Stream {
 public:
  explicit DeadlineStream(int socket) : socket_(socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      addressOf(address, peerIp_, peerPort_);
    length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      addressOf(address, localIp_, localPort_);
  }

  // A new request head is due by `deadline`.
  void beginHead(Clock::time_point deadline) {
    deadline_ = deadline;
    inHead_ = true;
    headBytes_ = 0;
  }
  // The head is in: the body has the same time again.
  void endHead() {
    inHead_ = false;
    deadline_ = Clock::now() + HttpApiServer::kHeadDeadline;
  }
  // Waits (at most `idle`) for the next request to begin.
  bool waitForRequest(std::chrono::milliseconds idle) {
    return end_ > begin_ || waitFor(socket_, POLLIN, remainingMs(Clock::now() + idle, idle));
  }

  bool is_readable() const override {
    return end_ > begin_ || waitFor(socket_, POLLIN, remainingMs(deadline_, kReadTimeout));
  }
  bool is_writable() const override {
    return waitFor(socket_, POLLOUT, static_cast<int>(std::chrono::milliseconds(kWriteTimeout).count()));
  }

  ssize_t read(char* ptr, size_t size) override {
    if (end_ == begin_) {
      // A head that keeps trickling in is cut at its deadline all the same.
      if (inHead_ && Clock::now() >= deadline_) return failHead();
      begin_ = end_ = 0;
      ssize_t n = recvNow();
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!is_readable()) return inHead_ ? failHead() : -1;
        n = recvNow();
      }
      if (n <= 0) return inHead_ ? failHead() : n;
      if (inHead_) {
        headBytes_ += static_cast<std::size_t>(n);
        if (headBytes_ > HttpApiServer::kMaxHeadBytes) return failHead();
      }
      end_ = static_cast<std::size_t>(n);
    }
    const std::size_t count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      const ssize_t n = ::send(socket_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !is_writable()) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = peerIp_;
    port = peerPort_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = localIp_;
    port = localPort_;
  }
  socket_t socket() const override { return socket_; }
  // The last head did not come whole: the connection is done, whatever was answered.
  bool headFailed() const { return headFailed_; }

 private:
  ssize_t failHead() {
    headFailed_ = true;
    return -1;
  }

  ssize_t recvNow() {
    for (;;) {
      const ssize_t n = ::recv(socket_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  int socket_;
  std::string peerIp_, localIp_;
  int peerPort_ = -1, localPort_ = -1;
  Clock::time_point deadline_ = Clock::now() + HttpApiServer::kHeadDeadline;
  bool inHead_ = true;
  bool headFailed_ = false;
  std::size_t headBytes_ = 0;
  std::array<char, 4096> buffer_{};
  std::size_t begin_ = 0, end_ = 0;
};

// The connections that wait for a request head (a first one, or the next on a kept-alive
// connection), and since when. When every worker is taken, a new connection has the one that has
// waited longest closed for it, so clients that hold connections without asking anything cannot
// shut out those that ask.
class HeadWaits {
 public:
  // False after the stop: the connection ends now, as those that waited then did.
  bool begin(int socket) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    since_[socket] = Clock::now();
    return true;
  }
  // Before the socket is closed: its number may be reused at once.
  void end(int socket) {
    std::lock_guard lock(mutex_);
    since_.erase(socket);
  }
  // Ends the connection that has waited longest, when one has waited kEvictableAfter at least.
  bool closeLongestWaiting() {
    std::lock_guard lock(mutex_);
    auto oldest = std::min_element(since_.begin(), since_.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    if (oldest == since_.end() || Clock::now() - oldest->second < HttpApiServer::kEvictableAfter) return false;
    // Its worker sees the end at once and closes the connection itself.
    ::shutdown(oldest->first, SHUT_RDWR);
    since_.erase(oldest);
    return true;
  }
  // At the stop: every connection that waits for a head ends now, and every one that comes to
  // wait from here (after the answer it is busy with), rather than at its keep-alive's end.
  void closeAll() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const auto& [socket, since] : since_) ::shutdown(socket, SHUT_RDWR);
    since_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<int, Clock::time_point> since_;
  bool closed_ = false;
};

// Workers made as connections come, up to a limit; a connection beyond it is closed at once,
// unless a connection that waits for its head gives its worker up for it. A worker that waits
// kWorkerIdle without a connection ends; the next one to end (or the shutdown) joins it.
class ConnectionPool final : public httplib::TaskQueue {
 public:
  ConnectionPool(std::size_t limit, HeadWaits& waits) : limit_(limit), waits_(waits) {}

  // Called by a connection's job before it closes the connection: its place is free from here, so
  // a client that connects again as soon as it sees the close is not refused. The job's worker
  // takes the next connection once the job has returned.
  static void giveUpPlace() {
    ConnectionPool* pool = tHeldPlace;
    if (pool == nullptr) return;
    tHeldPlace = nullptr;
    std::lock_guard lock(pool->mutex_);
    --pool->busy_;
  }

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(mutex_);
    // A worker given up by a waiting connection takes this one once that connection is closed.
    if (busy_ + jobs_.size() >= limit_ && !waits_.closeLongestWaiting()) {
      lock.unlock();
      tNoWorker = true;
      fn();
      tNoWorker = false;
      return;
    }
    jobs_.push_back(std::move(fn));
    if (threads_.size() - busy_ - ended_.size() < jobs_.size()) {
      std::thread worker([this] { work(); });
      const auto id = worker.get_id();
      threads_.emplace(id, std::move(worker));
    }
    std::vector<std::thread> done = takeEnded();
    lock.unlock();
    changed_.notify_one();
    for (auto& thread : done) thread.join();
  }

  void shutdown() override {
    std::map<std::thread::id, std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      shutdown_ = true;
      changed_.notify_all();
      threads.swap(threads_);
      ended_.clear();
    }
    for (auto& [id, thread] : threads) thread.join();
  }

 private:
  void work() {
    // Named, so that what the server's threads do under load is seen apart from the others.
    pthread_setname_np(pthread_self(), "local-api");
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait_for(lock, HttpApiServer::kWorkerIdle, [this] { return !jobs_.empty() || shutdown_; });
      if (jobs_.empty()) break;  // idle, or shut down
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      ++busy_;
      tHeldPlace = this;
      lock.unlock();
      job();
      lock.lock();
      if (tHeldPlace != nullptr) --busy_;
      tHeldPlace = nullptr;
    }
    if (shutdown_) return;
    // The thread ends now; its handle is joined by whoever comes next.
    ended_.push_back(std::this_thread::get_id());
    std::vector<std::thread> done = takeEnded(std::this_thread::get_id());
    lock.unlock();
    for (auto& thread : done) thread.join();
  }

  // The handles of ended workers, but `keep` (the caller itself). Under the lock.
  std::vector<std::thread> takeEnded(std::thread::id keep = {}) {
    std::vector<std::thread> done;
    for (auto it = ended_.begin(); it != ended_.end();) {
      if (*it == keep) {
        ++it;
        continue;
      }
      auto found = threads_.find(*it);
      if (found != threads_.end()) {
        done.push_back(std::move(found->second));
        threads_.erase(found);
      }
      it = ended_.erase(it);
    }
    return done;
  }

  // The pool whose place this thread's job holds; none once the job gave it up.
  static thread_local ConnectionPool* tHeldPlace;

  const std::size_t limit_;
  HeadWaits& waits_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread::id> ended_;  // workers that have left their loop
  std::size_t busy_ = 0;
  bool shutdown_ = false;
};

thread_local ConnectionPool* ConnectionPool::tHeldPlace = nullptr;

// How many connections each remote address has open; at most kMaxConnectionsPerAddress. This
// machine's own loopback addresses are many callers (every local program), not one: they are
// held by time alone.
class AddressCounts {
 public:
  bool take(const std::string& address) {
    if (address == "127.0.0.1" || address == "::1") return true;
    std::lock_guard lock(mutex_);
    std::size_t& count = counts_[address];
    if (count >= HttpApiServer::kMaxConnectionsPerAddress) return false;
    ++count;
    return true;
  }
  void give(const std::string& address) {
    if (address == "127.0.0.1" || address == "::1") return;
    std::lock_guard lock(mutex_);
    auto it = counts_.find(address);
    if (it != counts_.end() && --it->second == 0) counts_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::size_t> counts_;
};

std::string peerAddressOf(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  std::string ip;
  int port = -1;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
  return ip;
}

// Only the address may be taken again at once after a restart: SO_REUSEPORT would let another
// process of this user bind the port beside the player and answer its callers.
void listeningSocketOptions(socket_t socket) {
  const int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::optional<std::string> headerOf(const httplib::Request& request, const char* name) {
  if (!request.has_header(name)) return std::nullopt;
  return request.get_header_value(name);
}

ApiRequest apiRequestOf(const httplib::Request& request) {
  ApiRequest out;
  out.method = request.method;
  out.path = request.path;
  const std::size_t question = request.target.find('?');
  if (question != std::string::npos) out.query = request.target.substr(question + 1);
  out.body = request.body;
  out.remoteHost = request.remote_addr;
  out.host = headerOf(request, "Host");
  out.authorization = headerOf(request, "Authorization");
  out.origin = headerOf(request, "Origin");
  out.secFetchSite = headerOf(request, "Sec-Fetch-Site");
  out.range = headerOf(request, "Range");
  return out;
}

class Server final : public httplib::Server {
 public:
  Server(HttpApiServer::Handler handler, HttpApiServer::BodyRule bodyRule)
      : handler_(std::move(handler)), bodyRule_(std::move(bodyRule)) {
    new_task_queue = [this] { return new ConnectionPool(HttpApiServer::kMaxConnections, headWaits_); };
    set_socket_options(listeningSocketOptions);
    // The largest body any request may have; each request's own bound is checked on its head.
    set_payload_max_length(HttpApiServer::kMaxLargeBodyBytes);
    set_keep_alive_max_count(kKeepAliveRequests);
    set_keep_alive_timeout(HttpApiServer::kKeepAliveIdle.count());
    set_read_timeout(kReadTimeout.count());
    set_write_timeout(kWriteTimeout.count());
    // Requests without a body are answered before the routing; those with one after it is read.
    // A client that waits for the go-ahead before it sends its body (Expect: 100-continue, as curl
    // does beyond 1 MiB) gets the refusal in its place. Told to go ahead, it would send a body
    // that is then not read, and the connection closed with that body unread is reset, which
    // can throw away the refusal before the client reads it.
    set_expect_100_continue_handler([this](const httplib::Request& request, httplib::Response& response) {
      if (!request.has_header("Content-Length") && !request.has_header("Transfer-Encoding")) return 100;
      return checkBody(request, response) == HandlerResponse::Handled ? response.status : 100;
    });
    set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      if (tBodyAllowed) return HandlerResponse::Unhandled;  // checked before the go-ahead
      if (request.has_header("Content-Length") || request.has_header("Transfer-Encoding"))
        return checkBody(request, response);
      answer(request, response);
      return HandlerResponse::Handled;
    });
    auto answerAll = [this](const httplib::Request& request, httplib::Response& response) {
      answer(request, response);
    };
    Get(".*", answerAll);
    Post(".*", answerAll);
    Put(".*", answerAll);
    Patch(".*", answerAll);
    Delete(".*", answerAll);
    Options(".*", answerAll);
    set_logger([](const httplib::Request& request, const httplib::Response& response) {
      if (!tHandled && response.status >= 400)
        LOG_WARNING("refused a request from {}: {} {}", request.remote_addr, response.status,
                    response.status == 413 ? "body too large" : "malformed or too large request");
    });
  }

  // A body beyond its request's bound is refused before it is read; a chunked one, whose size
  // shows only while it is read, only where the small bound is all there is.
  HandlerResponse checkBody(const httplib::Request& request, httplib::Response& response) {
    // An answer given before the body is read ends the connection: the body's bytes would be
    // read as the next request.
    auto early = [&response](int status) {
      tHandled = true;
      tAnsweredEarly = true;
      response.status = status;
      response.set_header("Connection", "close");
      return HandlerResponse::Handled;
    };
    std::size_t limit = HttpApiServer::kMaxBodyBytes;
    if (bodyRule_) {
      auto rule = bodyRule_(apiRequestOf(request));
      if (auto* refusal = std::get_if<ApiResponse>(&rule)) {
        send(std::move(*refusal), response);
        chooseEncoding(request, response);
        return early(response.status);
      }
      limit = std::min(std::get<std::size_t>(rule), HttpApiServer::kMaxLargeBodyBytes);
    }
    if (!request.has_header("Content-Length")) {
      // A chunked body shows its size only while it is read, up to the library's large bound.
      if (limit > HttpApiServer::kMaxBodyBytes) {
        tBodyAllowed = true;
        return HandlerResponse::Unhandled;
      }
      return early(411);
    }
    const std::string text = request.get_header_value("Content-Length");
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc() || end != text.data() + text.size()) return early(400);
    if (length > limit) {
      LOG_WARNING("refused a request from {}: 413 body too large", request.remote_addr);
      return early(413);
    }
    tBodyAllowed = true;
    return HandlerResponse::Unhandled;
  }

  // The library listens with a backlog of 5: a burst of clients would see dropped connects.
  void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

  // Closes the listening socket and the idle connections at once; a connection being answered
  // ends once its answer is out.
  void stopServing() {
    stop();
    headWaits_.closeAll();
  }

  // How long a kept-alive connection may wait for its next request.
  void setKeepAliveIdle(std::chrono::milliseconds idle) { keepAliveIdle_ = idle; }

 private:
  void answer(const httplib::Request& request, httplib::Response& response) {
    tHandled = true;
    // The handler's answer is already the part a range asks for. The library would cut it again,
    // and it answers a range past the end with a wrong length, so it applies none: the request is
    // the library's own object, handed to its handlers as const.
    const_cast<httplib::Request&>(request).ranges.clear();
    send(handler_(apiRequestOf(request)), response);
    chooseEncoding(request, response);
  }

  // The library compresses an answer the client accepts compressed when sending it, by the
  // request's Accept-Encoding, preferring brotli at its slowest quality: about a millisecond for
  // any answer, however short (a hand-over's), and ten times gzip's time for a long one. A short
  // answer goes as it is and a long one gzip-compressed where the client takes gzip. The request
  // is the library's own object, handed to its handlers as const.
  static void chooseEncoding(const httplib::Request& request, const httplib::Response& response) {
    auto& headers = const_cast<httplib::Request&>(request).headers;
    const auto accepted = headers.find("Accept-Encoding");
    if (accepted == headers.end()) return;
    const bool gzip = accepted->second.find("gzip") != std::string::npos;
    headers.erase("Accept-Encoding");
    if (gzip && response.body.size() >= kMinCompressedBytes) headers.emplace("Accept-Encoding", "gzip");
  }

  static void send(ApiResponse answer, httplib::Response& response) {
    if (answer.file) return sendFile(std::move(answer), response);
    response.status = answer.status;
    for (auto& [name, value] : answer.headers) response.set_header(name, value);
    if (!answer.body.empty() || !answer.contentType.empty())
      response.set_content(std::move(answer.body), answer.contentType);
  }

  // The part of the file is read as the connection takes it, never held whole.
  static void sendFile(ApiResponse answer, httplib::Response& response) {
    const FileSlice slice = *answer.file;
    const int fd = ::open(slice.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) < slice.offset + slice.length) {
      if (fd >= 0) ::close(fd);
      LOG_WARNING("local API: {} cannot be served", slice.path.string());
      response.status = 500;
      return;
    }
    response.status = answer.status;
    for (auto& [name, value] : answer.headers) response.set_header(name, value);
    auto file = std::shared_ptr<int>(new int(fd), [](int* f) {
      ::close(*f);
      delete f;
    });
    response.set_content_provider(
        static_cast<std::size_t>(slice.length), answer.contentType,
        [file, start = slice.offset](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::array<char, 256 * 1024> buffer;
          const std::size_t want = std::min(length, buffer.size());
          ssize_t n;
          do {
            n = ::pread(*file, buffer.data(), want, static_cast<off_t>(start + offset));
          } while (n < 0 && errno == EINTR);
          // A file cut short while it is sent ends the connection.
          if (n <= 0) return false;
          return sink.write(buffer.data(), static_cast<std::size_t>(n));
        });
  }

  bool process_and_close_socket(socket_t socket) override {
    if (tNoWorker) {
      LOG_WARNING("local API: {} connections are being served, one more closed", HttpApiServer::kMaxConnections);
      ::shutdown(socket, SHUT_RDWR);
      ::close(socket);
      return false;
    }
    const std::string address = peerAddressOf(socket);
    if (!perAddress_.take(address)) {
      if (crowdLog_.admit())
        LOG_WARNING("local API: {} has {} connections open, one more closed", address,
                    HttpApiServer::kMaxConnectionsPerAddress);
      ConnectionPool::giveUpPlace();
      ::shutdown(socket, SHUT_RDWR);
      ::close(socket);
      return false;
    }
    const bool served = serve(socket);
    // The places go before the connection ends: a client that opens its next connection as soon
    // as it sees this one close must find them free.
    perAddress_.give(address);
    ConnectionPool::giveUpPlace();
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return served;
  }

  bool serve(socket_t socket) {
    // Head and body go out in separate writes: without this, delayed acknowledgements hold every
    // answer on a kept-alive connection for tens of milliseconds.
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    bool served = false;
    {
      DeadlineStream stream(socket);
      for (std::size_t left = kKeepAliveRequests; left > 0 && is_running(); --left) {
        stream.beginHead(Clock::now() + HttpApiServer::kHeadDeadline);
        // The library's running flag stays up until every connection has ended.
        if (!headWaits_.begin(socket)) break;
        if (left < kKeepAliveRequests && !stream.waitForRequest(keepAliveIdle_)) break;
        bool closed = false;
        tHandled = false;
        tBodyAllowed = false;
        tAnsweredEarly = false;
        served = process_request(stream, left == 1, closed, [this, &stream, socket](httplib::Request&) {
          headWaits_.end(socket);
          stream.endHead();
        });
        if (!served || closed || tAnsweredEarly || stream.headFailed()) break;
      }
    }
    headWaits_.end(socket);
    return served;
  }

  HttpApiServer::Handler handler_;
  HttpApiServer::BodyRule bodyRule_;
  AddressCounts perAddress_;
  HeadWaits headWaits_;
  RequestLogLimit crowdLog_;
  std::chrono::milliseconds keepAliveIdle_ = HttpApiServer::kKeepAliveIdle;
};

}  // namespace

struct HttpApiServer::Impl {
  Handler handler;
  BodyRule bodyRule;
  mutable std::mutex mutex;  // guards the fields below
  std::unique_ptr<Server> server;
  std::thread listener;
  std::vector<std::thread> retired;  // each ends once its server's connections are done
  int port = 0;
  int startError = 0;
  std::chrono::milliseconds keepAliveIdle = HttpApiServer::kKeepAliveIdle;

  // Closes the listening socket at once; the connections being served end on their own thread,
  // so no caller waits for a handler (which may itself wait for the caller's thread).
  void retire() {
    if (!server) return;
    server->stopServing();
    retired.emplace_back([server = std::move(server), listener = std::move(listener)]() mutable {
      if (listener.joinable()) listener.join();
      server.reset();
    });
  }
};

HttpApiServer::HttpApiServer(Handler handler, BodyRule bodyRule) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->bodyRule = std::move(bodyRule);
}

HttpApiServer::~HttpApiServer() {
  stop();
  std::vector<std::thread> retired;
  {
    std::lock_guard lock(impl_->mutex);
    retired.swap(impl_->retired);
  }
  for (auto& thread : retired) thread.join();
}

bool HttpApiServer::start(const std::string& address, int port) {
  std::lock_guard lock(impl_->mutex);
  impl_->retire();
  auto server = std::make_unique<Server>(impl_->handler, impl_->bodyRule);
  server->setKeepAliveIdle(impl_->keepAliveIdle);
  int bound = port;
  impl_->startError = 0;
  errno = 0;
  if (port == 0) {
    bound = server->bind_to_any_port(address);
    if (bound <= 0) {
      impl_->startError = errno != 0 ? errno : EINVAL;
      return false;
    }
  } else if (!server->bind_to_port(address, port)) {
    impl_->startError = errno != 0 ? errno : EINVAL;
    return false;
  }
  impl_->port = bound;
  server->widenBacklog();
  Server* raw = server.get();
  impl_->server = std::move(server);
  impl_->listener = std::thread([raw] { raw->listen_after_bind(); });
  // A stop before the loop runs would be lost: the loop is running when start returns.
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (!raw->is_running() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void HttpApiServer::setKeepAliveIdle(std::chrono::milliseconds idle) {
  std::lock_guard lock(impl_->mutex);
  impl_->keepAliveIdle = idle;
}

void HttpApiServer::stop() {
  std::lock_guard lock(impl_->mutex);
  impl_->retire();
}

bool HttpApiServer::running() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->server != nullptr;
}

int HttpApiServer::port() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->port;
}

int HttpApiServer::startError() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->startError;
}

}  // namespace oblanto
