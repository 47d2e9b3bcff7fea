#include "groups/flingo_peer_listener.h"

#include <QTcpSocket>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "base/constant_time.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/text.h"
#include "core/main_thread.h"
#include "groups/model/reply_text.h"
#include "platform/heap_arenas.h"

namespace oblanto {
namespace {

// From this size on, a message's growth leaves enough freed pages to give back at once.
constexpr std::size_t kLargeMessage = std::size_t{4} << 20;

}  // namespace

class FlingoPeerListener::Session final : public QObject {
 public:
  Session(FlingoPeerListener& owner, QTcpSocket* socket)
      : QObject(&owner), owner_(owner), socket_(socket), framer_(owner.options_.bufferLimit) {
    socket_->setParent(this);
    // Qt would otherwise take in whatever the peer sends while reading waits for the replies.
    socket_->setReadBufferSize(kReadChunk);
    sender_ = socket_->peerAddress();
    idle_.setSingleShot(true);
    idle_.setInterval(owner_.options_.idleLimit);
    connect(&idle_, &QTimer::timeout, this, [this] {
      owner_.fault("an unfinished message idle for 60 s closes its connection");
      end();
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { read(); });
    // Reading stops while the replies to a peer that does not read them pile up, and goes on as
    // they leave: the peer's sending waits in TCP, not in this process.
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
      send();
      if (unsent() <= kReplyBacklog) read();
    });
    // A peer that half-closed after its request still gets what waits: all of it goes to the
    // socket the moment it starts closing.
    connect(socket_, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
      if (state != QAbstractSocket::ClosingState) return;
      // What it sent before is handled now, while its replies can still join what goes out.
      closing_ = true;
      read(true);
      finishOnClose();
      send(true);
    });
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
      // What came before the peer closed still counts, however many replies wait.
      closing_ = true;
      read(true);
      finishOnClose();
      send(true);
      end(false);
    });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
      if (e != QAbstractSocket::RemoteHostClosedError)
        LOG_DEBUG("listener. failed with {}", socket_->errorString().toStdString());
    });
    // A reply goes out in several writes (its text, an echoed picture, its line end): the last one
    // must not wait for the peer's acknowledgement of the others.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Keep-alive after 1 s idle: a peer that vanished is noticed.
    const int fd = static_cast<int>(socket_->socketDescriptor());
    const int on = 1;
    const int idleSeconds = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    LOG_DEBUG("listener.  established");
  }

  void reply(PeerReply answer) {
    if (ended_) return;
    replies_.push_back(std::make_unique<ReplyText>(std::move(answer), "\r\n"));
    // A reply may echo megabytes sent inline: its lines show the beginning.
    const std::string head = replies_.back()->head(512);
    LOG_DEBUG("Send Flingo answere: {}", head);
    LOG_DEBUG("listener.returned Message. {}", head);
    if (!closing_) send(socket_->state() != QAbstractSocket::ConnectedState);
  }

  const QHostAddress& sender() const { return sender_; }
  bool ended() const { return ended_; }

  // `abort`: drop what was not sent yet (a peer that broke a bound).
  void end(bool abort = true) {
    if (ended_) return;
    ended_ = true;
    idle_.stop();
    socket_->disconnect(this);
    if (abort) socket_->abort();
    else socket_->disconnectFromHost();
    LOG_DEBUG("listener. is cancelled");
    deleteLater();
  }

 private:
  void read(bool whateverWaits = false) {
    if (reading_) return;  // a reply's flush reports its bytes at once
    reading_ = true;
    readSome(whateverWaits);
    reading_ = false;
  }

  // The replies go to the socket as it drains, about kWriteAhead ahead of what it sent: a reply
  // that echoes a picture is sent from the reply itself, not from a copy in the socket. With
  // `all`, everything goes at once.
  void send(bool all = false) {
    if (ended_) return;
    do {
      while (!replies_.empty() && (all || socket_->bytesToWrite() < kWriteAhead)) {
        const std::string_view piece = replies_.front()->next(static_cast<std::size_t>(kWriteAhead));
        if (piece.empty()) {
          replies_.pop_front();
          continue;
        }
        socket_->write(piece.data(), static_cast<qint64>(piece.size()));
      }
      // Out now: a peer that half-closed after its request still gets the reply.
      socket_->flush();
      // When the system took all of it, the socket will not report written bytes again (it does
      // not while its own report is being handled), so the next piece goes now.
    } while (!replies_.empty() && socket_->bytesToWrite() == 0 && socket_->state() == QAbstractSocket::ConnectedState);
  }

  qint64 unsent() const {
    qint64 n = socket_->bytesToWrite();
    for (const auto& r : replies_) n += static_cast<qint64>(r->remaining());
    return n;
  }

  // The messages framed are read in the order the peer sent them: a short one at once, a large
  // one off the main thread (reading megabytes takes long enough to stop a film), and while it
  // is, no more bytes are taken from the peer, so a session holds one large message's bytes.
  void pump() {
    while (!ended_ && !inFlight_ && !waiting_.empty()) {
      std::string bytes = std::move(waiting_.front());
      waiting_.pop_front();
      if (bytes.size() < kReadOffMainFrom || closing_) {
        owner_.handle(*this, readMessage(std::move(bytes)));
        continue;
      }
      auto flight = std::make_shared<InFlight>();
      inFlight_ = flight;
      runOffMainThread(
          [bytes = std::make_shared<std::string>(std::move(bytes)), flight] {
            ReadMessage read = readMessage(std::move(*bytes));
            std::lock_guard lock(flight->mutex);
            flight->read = std::move(read);
            flight->done = true;
            flight->changed.notify_all();
          },
          [this, flight] {
            if (ended_ || inFlight_ != flight) return;  // taken by the close
            inFlight_.reset();
            owner_.handle(*this, std::move(flight->read));
            pump();
            if (!ended_ && !inFlight_ && waiting_.empty()) read();
          },
          this);
    }
  }

  // The peer closed: what it sent is handled at once, while its replies can still join what
  // goes out (Qt drops the connection once it saw the end; a large message still being read then
  // gets no reply). The bounds of a message keep the wait short.
  void finishOnClose() {
    if (std::shared_ptr<InFlight> flight = std::exchange(inFlight_, nullptr)) {
      std::unique_lock lock(flight->mutex);
      flight->changed.wait(lock, [&] { return flight->done; });
      lock.unlock();
      owner_.handle(*this, std::move(flight->read));
    }
    pump();
  }

  void readSome(bool whateverWaits) {
    while (!ended_ && socket_->bytesAvailable() > 0 &&
           (whateverWaits || (waiting_.empty() && !inFlight_ && unsent() <= kReplyBacklog))) {
      const QByteArray bytes = socket_->read(kReadChunk);
      if (bytes.isEmpty()) break;
      auto messages = framer_.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      if (framer_.overflowed()) {
        LOG_WARNING("Flingo: a message from {} passed {} bytes without an end; closing its connection",
                    sender_.toString().toStdString(), owner_.options_.bufferLimit);
        end();
        return;
      }
      for (auto& m : messages) waiting_.push_back(std::move(m));
      pump();
    }
    if (ended_) return;
    if (framer_.empty()) idle_.stop();
    else idle_.start();
  }

  static constexpr qint64 kReadChunk = 1 << 20;
  static constexpr std::size_t kReadOffMainFrom = std::size_t{1} << 20;
  static constexpr qint64 kReplyBacklog = 1 << 20;
  // Replies up to this size go to the socket at once, as a peer that half-closes after its request
  // gets only what the socket holds when it sees the close (Qt closes then).
  static constexpr qint64 kWriteAhead = qint64{4} << 20;

  FlingoPeerListener& owner_;
  QTcpSocket* socket_;
  QHostAddress sender_;
  MessageFramer framer_;
  std::deque<std::unique_ptr<ReplyText>> replies_;
  std::deque<std::string> waiting_;  // messages framed, not read yet
  QTimer idle_;
  bool ended_ = false;
  bool reading_ = false;
  // The message being read off the main thread.
  struct InFlight {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    ReadMessage read;
  };
  std::shared_ptr<InFlight> inFlight_;
  bool closing_ = false;  // the peer closed
};

FlingoPeerListener::FlingoPeerListener(Options options, Handler handler, QObject* parent)
    : QObject(parent), options_(std::move(options)), handler_(std::move(handler)) {
  connect(&server_, &QTcpServer::newConnection, this, &FlingoPeerListener::accept);
}

FlingoPeerListener::~FlingoPeerListener() { close(); }

bool FlingoPeerListener::listen() {
  if (server_.isListening()) return true;
  server_.setMaxPendingConnections(static_cast<int>(options_.maxSessions) * 2);
  return server_.listen(QHostAddress::Any, 0);
}

void FlingoPeerListener::close() {
  server_.close();
  for (Session* s : findChildren<Session*>(QString(), Qt::FindDirectChildrenOnly)) s->end();
}

int FlingoPeerListener::sessionCount() const {
  int n = 0;
  for (Session* s : findChildren<Session*>(QString(), Qt::FindDirectChildrenOnly))
    if (!s->ended()) ++n;
  return n;
}

void FlingoPeerListener::fault(const char* kind) {
  if (auto line = faults_.line(kind)) LOG_WARNING("Flingo: {}", *line);
}

void FlingoPeerListener::accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // Each connection comes from a port of its own: folded by the line's form, a flood of them
    // costs the log a line a minute, not one each.
    LOG_INFO_FOLDED("listener.newConnectionHandler {}:{}", socket->peerAddress().toString().toStdString(),
                    socket->peerPort());
    if (!options_.isPeer || !options_.isPeer(socket->peerAddress())) {
      fault("a connection from outside this player's subnets was refused");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    if (sessionCount() >= static_cast<int>(options_.maxSessions)) {
      fault("a connection beyond 8 at once was refused");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    new Session(*this, socket);
  }
}

FlingoPeerListener::ReadMessage FlingoPeerListener::readMessage(std::string&& bytes) {
  ReadMessage out;
  const bool utf8 = isValidUtf8(bytes);
  LOG_DEBUG("Flingo received message: {}",
            utf8 ? (bytes.size() > 512 ? bytes.substr(0, 512) + "..." : bytes) : std::string("Empty"));
  // The text moves into the reading, which keeps a long string in its buffer; what a fault's
  // line shows of it is taken first.
  out.size = bytes.size();
  out.excerpt = utf8 ? bytes.substr(0, 256) : std::string("No Data");
  // The buffers a message of many megabytes grew through go back to the system before it is
  // read, instead of adding to what the hand-over holds at its peak.
  if (out.size >= kLargeMessage) giveBackFreedHeap();
  out.read = readPeerMessage(std::move(bytes));
  return out;
}

void FlingoPeerListener::handle(Session& session, ReadMessage&& got) {
  auto& read = got.read;
  const std::size_t size = got.size;
  const std::string& excerpt = got.excerpt;
  if (auto* fault = std::get_if<PeerMessageFault>(&read)) {
    if (*fault == PeerMessageFault::tooComplex) {
      LOG_WARNING("Flingo: a message from {} holds more than {} values or is nested deeper than {}; closing its "
                  "connection",
                  session.sender().toString().toStdString(), kMaxPeerMessageValues, kMaxPeerMessageDepth);
      session.end();
    } else if (*fault == PeerMessageFault::notJson) {
      if (auto line = faults_.line("Error parsing json")) LOG_ERROR("{}: {}", *line, excerpt);
    } else if (faults_.line("not a dictionary")) {
      DDLogCloud("Error receiving message casting to Dictionary: " + std::to_string(size) + " bytes",
                 LogLevel::failure);
    }
    return;
  }
  PeerMessage& message = std::get<PeerMessage>(read);
  const std::string secret = options_.peerSecret ? options_.peerSecret() : std::string();
  if (!secret.empty()) {
    const auto it = message.keys.find("secret");
    const bool shown =
        it != message.keys.end() && it->is_string() && equalsInConstantTime(it->get_ref<const std::string&>(), secret);
    if (!shown) {
      fault("a message without the peer secret was refused");
      return;
    }
  }
  if (auto reply = handler_(std::move(message), session.sender())) session.reply(std::move(*reply));
}

}  // namespace oblanto
