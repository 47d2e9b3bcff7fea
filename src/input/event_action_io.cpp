/*
 * Runs delayed network and serial jobs on two worker threads. A public method counts the job in
 * pending_, turns its delay into a deadline and posts a lambda to a worker, which waits out the
 * rest on its own thread and then starts the job. Network jobs go on through socket and reply
 * signals and so can overlap, while a serial write blocks its thread until it is finished. A job
 * that ends by success, error or timeout is taken off pending_ once by its worker.
 */
#include "input/event_action_io.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/encoding.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "core/long_timer.h"
#include "core/ruled_network_access_manager.h"

namespace oblanto {
namespace {

using Steady = std::chrono::steady_clock;

// Time spent in the queue counts towards the delay: a job due in 500 ms that the worker picks up
// after 200 ms waits 300 ms more, and one picked up too late waits 0.
std::chrono::milliseconds untilDeadline(Steady::time_point deadline) {
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()));
}

QByteArray bytesOf(const ActionBytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

std::optional<speed_t> speedOf(long rate) {
  static constexpr std::pair<long, speed_t> kSpeeds[] = {
      {50, B50},         {75, B75},         {110, B110},       {134, B134},         {150, B150},
      {200, B200},       {300, B300},       {600, B600},       {1200, B1200},       {1800, B1800},
      {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},     {38400, B38400},
      {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
      {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
      {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000}};
  // Only an exact match counts, so 9601 gives none rather than the nearest speed.
  for (const auto& [value, speed] : kSpeeds)
    if (value == rate) return speed;
  return std::nullopt;
}

std::string escapedBytes(const ActionBytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += "\\x";
    // High digit first: the bytes 0x0a and 0xff become \x0a\xff.
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

}  // namespace

// Every path through request(), tcp() and udp() must lower pending_ exactly once, or pendingJobs()
// stays wrong from then on.
class EventActionIo::NetworkWorker final : public QObject {
 public:
  explicit NetworkWorker(std::shared_ptr<std::atomic<int>> pending) : pending_(std::move(pending)) {}

  void later(Steady::time_point deadline, std::function<void()> job) {
    LongTimer::singleShot(this, untilDeadline(deadline), std::move(job));
  }

  void request(const QUrl& url) {
    // Made on first use, which happens on the network thread, so the manager and its replies
    // belong to that thread.
    if (manager_ == nullptr) manager_ = new RuledNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kRequestTimeout).count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply* reply = manager_->get(request);
    const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
    // The answer's body is not used: read and dropped as it comes.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, text] {
      const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      // A status means that the server answered, so a 404 is judged by its code and not by the
      // reply's error. Without one, as when the host cannot be reached, only errorString() tells
      // what happened.
      if (status.isValid()) {
        const int code = status.toInt();
        if (code >= 400) {
          DDLogCloud(text + " Webservice error: HTTP status " + std::to_string(code), LogLevel::failure);
        } else {
          LOG_INFO("made webservice call: {}", text);
        }
      } else {
        const std::string description = reply->errorString().toStdString();
        DDLogCloud(text + " Webservice error: " + description, LogLevel::notice);
        LOG_ERROR("error with webservice call: {}, url: {}", description, text);
      }
      // The reply is still emitting its signal here, so it is deleted later from the event loop.
      reply->deleteLater();
      --*pending_;
    });
  }

  void tcp(const NetworkSend& send) {
    auto* socket = new QTcpSocket(this);
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    // Shared by the lambdas below, since tcp() returns long before the connection is made. The
    // order of the stages matters: fail() uses the stage as the index of its message.
    struct Progress {
      enum Stage { connecting, writing, reading, done } stage = connecting;
      qint64 written = 0;
    };
    auto progress = std::make_shared<Progress>();
    const QByteArray data = bytesOf(send.bytes);
    const std::string peer = send.host + ":" + std::to_string(send.port);
    auto finish = [this, socket, progress] {
      if (progress->stage == Progress::done) return;
      // Set before abort(), whose signals could otherwise lead back into fail() and count the job
      // down twice.
      progress->stage = Progress::done;
      socket->abort();
      socket->deleteLater();
      --*pending_;
    };
    auto fail = [progress, peer, finish](const std::string& why) {
      static constexpr const char* kWhat[] = {"TCP could not connect Server ", "TCP could not send Data to ",
                                              "TCP got no answer from "};
      // Must come before the lookup in kWhat, which has entries for the three working stages but
      // none for done.
      if (progress->stage == Progress::done) return;
      DDLogCloud(std::string(kWhat[progress->stage]) + peer + ": " + why, LogLevel::notice);
      finish();
    };
    auto startReading = [progress, timer] {
      LOG_INFO("TCP didWriteData");
      progress->stage = Progress::reading;
      timer->start(std::chrono::milliseconds(kTransferTimeout));
    };
    connect(timer, &QTimer::timeout, socket, [fail] { fail("timed out"); });
    connect(socket, &QTcpSocket::connected, socket, [socket, timer, data, progress, startReading] {
      LOG_INFO("TCP didConnectToHost!");
      progress->stage = Progress::writing;
      timer->start(std::chrono::milliseconds(kTransferTimeout));
      // With nothing to write bytesWritten would never come, and the timer would report a failed
      // send. So the wait for an answer starts at once.
      if (data.isEmpty()) {
        startReading();
        return;
      }
      socket->write(data);
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, [data, progress, startReading](qint64 n) {
      // The data may go out in parts: of 10 bytes, reports of 4 and then 6 start the reading at
      // the second one. The timer is not restarted in between, so all of it must be written within
      // kTransferTimeout.
      progress->written += n;
      if (progress->stage == Progress::writing && progress->written >= data.size()) startReading();
    });
    connect(socket, &QTcpSocket::readyRead, socket, [socket, progress, finish] {
      if (progress->stage == Progress::done || progress->stage == Progress::connecting) return;
      // Only what has arrived by the first signal is read, 1024 bytes at most; finish() then drops
      // the connection with the rest. Base64 lets the log carry arbitrary bytes.
      const QByteArray answer = socket->read(static_cast<qint64>(kAnswerLimit));
      DDLogCloud("TCP answere was " + encodeBase64(std::string_view(answer.constData(), answer.size())),
                 LogLevel::notice);
      finish();
    });
    connect(socket, &QTcpSocket::errorOccurred, socket,
            [socket, fail](QAbstractSocket::SocketError) { fail(socket->errorString().toStdString()); });
    // One timer serves all stages, each start replacing the one before: 10 s for name lookup and
    // connecting, 3 s for writing and 3 s for the answer, so about 16 s at the longest.
    timer->start(std::chrono::milliseconds(kConnectTimeout));
    socket->connectToHost(QString::fromStdString(send.host), send.port);
  }

  void udp(const NetworkSend& send) {
    QHostAddress address;
    // A literal address needs no lookup. A name is resolved without blocking the thread, and the
    // job stays counted until the lookup has answered.
    if (address.setAddress(QString::fromStdString(send.host))) {
      sendDatagram(address, send);
      return;
    }
    QHostInfo::lookupHost(QString::fromStdString(send.host), this, [this, send](const QHostInfo& info) {
      if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        DDLogCloud("UDP could not connect Server: " + info.errorString().toStdString(), LogLevel::notice);
        --*pending_;
        return;
      }
      sendDatagram(info.addresses().first(), send);
    });
  }

 private:
  void sendDatagram(const QHostAddress& address, const NetworkSend& send) {
    QUdpSocket socket;
    const QByteArray data = bytesOf(send.bytes);
    // Success means only that the system took the whole datagram; UDP does not tell whether it
    // arrived.
    if (socket.writeDatagram(data, address, send.port) == data.size()) {
      LOG_INFO("UDP didSendDataWithTag");
    } else {
      DDLogCloud("UDP Connect to Server, but could not send Data: " + socket.errorString().toStdString(),
                 LogLevel::notice);
    }
    socket.close();
    --*pending_;
  }

  std::shared_ptr<std::atomic<int>> pending_;
  QNetworkAccessManager* manager_ = nullptr;
};

// Has a thread of its own because write() blocks while the port is full or still sending. That
// also keeps the bytes of two jobs from mixing on one line.
class EventActionIo::SerialWorker final : public QObject {
 public:
  explicit SerialWorker(std::shared_ptr<std::atomic<int>> pending) : pending_(std::move(pending)) {}

  void later(Steady::time_point deadline, std::function<void()> job) {
    LongTimer::singleShot(this, untilDeadline(deadline), std::move(job));
  }

  void write(const std::string& path, long rate, const ActionBytes& bytes) {
    LOG_DEBUG("RS232 Event: {}, Port {}", escapedBytes(bytes), path);
    if (auto error = writeTo(path, rate, bytes)) LOG_ERROR("{}", *error);
    --*pending_;
  }

 private:
  // The error line, none when every byte went out. Never creates the path; a path that is no
  // terminal is closed again unwritten.
  static std::optional<std::string> writeTo(const std::string& path, long rate, const ActionBytes& bytes) {
    // Without O_CREAT a wrong path fails instead of making a file. O_NONBLOCK keeps open() from
    // waiting for a carrier and lets a full port return EAGAIN below, and O_NOCTTY keeps the line
    // from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "RS232 Error Configuring Port: " + std::string(std::strerror(errno));
    // Closes the port on every return below.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    const auto speed = speedOf(rate);
    termios tio{};
    if (!::isatty(fd)) return std::string("RS232 Error Configuring Port: not a serial line");
    if (!speed) return "RS232 Error Configuring Port: unsupported line speed " + std::to_string(rate);
    // The current settings are read first, so that only the two speeds change in what is written
    // back.
    if (::tcgetattr(fd, &tio) != 0 || ::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tio) != 0)
      return "RS232 Error Configuring Port: " + std::string(std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
      // The port may take fewer bytes than offered: if 6 of 10 go out, the next turn offers the
      // remaining 4 from offset 6.
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return "RS232 Error: " + std::string(std::strerror(errno));
      // Waits until the port has room again. The 3 s apply to each wait and not to the whole
      // write, so a slow line may take longer as long as it keeps taking bytes.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kTransferTimeout).count())) <= 0)
        return std::string("RS232 Error: the port took no more bytes");
    }
    ::tcdrain(fd);
    return std::nullopt;
  }

  std::shared_ptr<std::atomic<int>> pending_;
};

EventActionIo::EventActionIo()
    : networkThread_(std::make_unique<QThread>()), serialThread_(std::make_unique<QThread>()) {
  networkThread_->setObjectName(QStringLiteral("event action network"));
  serialThread_->setObjectName(QStringLiteral("event action serial"));
  network_ = new NetworkWorker(pending_);
  serial_ = new SerialWorker(pending_);
  // The workers move before the threads start and before any job is posted, so their jobs run on
  // the worker threads from the first one on.
  network_->moveToThread(networkThread_.get());
  serial_->moveToThread(serialThread_.get());
  // The workers and their sockets, replies and timers go with their threads.
  QObject::connect(networkThread_.get(), &QThread::finished, network_, &QObject::deleteLater);
  QObject::connect(serialThread_.get(), &QThread::finished, serial_, &QObject::deleteLater);
  networkThread_->start();
  serialThread_->start();
}

EventActionIo::~EventActionIo() {
  // Both threads are told to quit before either is waited for, so they wind down side by side. A
  // quit takes effect once the running handler returns, so a serial write in progress holds this
  // up. The waits are needed because a QThread must not be destroyed while it runs.
  networkThread_->quit();
  serialThread_->quit();
  networkThread_->wait();
  serialThread_->wait();
}

void EventActionIo::request(const QUrl& url, std::chrono::milliseconds delay) {
  // Counted before posting, so the job shows in pendingJobs() at once and the worker cannot count
  // it down first.
  ++*pending_;
  const auto deadline = Steady::now() + delay;
  // Posted to the worker's thread, since a timer has to be started on the thread its object lives
  // on.
  QMetaObject::invokeMethod(network_, [w = network_, url, deadline] { w->later(deadline, [w, url] { w->request(url); }); });
}

void EventActionIo::sendTCP(NetworkSend send, std::chrono::milliseconds delay) {
  ++*pending_;
  const auto deadline = Steady::now() + delay;
  QMetaObject::invokeMethod(network_, [w = network_, send = std::move(send), deadline] {
    // Copies send, since the captures of the enclosing lambda are const and cannot be moved from.
    w->later(deadline, [w, send] { w->tcp(send); });
  });
}

void EventActionIo::sendUDP(NetworkSend send, std::chrono::milliseconds delay) {
  ++*pending_;
  const auto deadline = Steady::now() + delay;
  QMetaObject::invokeMethod(network_, [w = network_, send = std::move(send), deadline] {
    w->later(deadline, [w, send] { w->udp(send); });
  });
}

void EventActionIo::writeRS232(std::string path, long rate, ActionBytes bytes, std::chrono::milliseconds delay) {
  ++*pending_;
  const auto deadline = Steady::now() + delay;
  QMetaObject::invokeMethod(serial_, [w = serial_, path = std::move(path), rate, bytes = std::move(bytes), deadline] {
    w->later(deadline, [w, path, rate, bytes] { w->write(path, rate, bytes); });
  });
}

}  // namespace oblanto
