#include "groups/flingo_peer_listener.h"

#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "base/constant_time.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/text.h"

namespace oblanto {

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
      if (socket_->bytesToWrite() <= kReplyBacklog) read();
    });
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
      // What came before the peer closed still counts, however many replies wait.
      read(true);
      end(false);
    });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
      if (e != QAbstractSocket::RemoteHostClosedError)
        LOG_DEBUG("listener. failed with {}", socket_->errorString().toStdString());
    });
    // Keep-alive after 1 s idle: a peer that vanished is noticed.
    const int fd = static_cast<int>(socket_->socketDescriptor());
    const int on = 1;
    const int idleSeconds = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    LOG_DEBUG("listener.  established");
  }

  void reply(const std::string& text) {
    if (ended_) return;
    socket_->write(text.data(), static_cast<qint64>(text.size()));
    socket_->write("\r\n", 2);
    // Out now: a peer that half-closed after its request still gets the reply.
    socket_->flush();
    LOG_DEBUG("listener.returned Message. {}", text.size() > 512 ? text.substr(0, 512) + "..." : text);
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

  void readSome(bool whateverWaits) {
    while (!ended_ && socket_->bytesAvailable() > 0 && (whateverWaits || socket_->bytesToWrite() <= kReplyBacklog)) {
      const QByteArray bytes = socket_->read(kReadChunk);
      if (bytes.isEmpty()) break;
      auto messages = framer_.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      if (framer_.overflowed()) {
        LOG_WARNING("Flingo: a message from {} passed {} bytes without an end; closing its connection",
                    sender_.toString().toStdString(), owner_.options_.bufferLimit);
        end();
        return;
      }
      for (const auto& m : messages) {
        if (ended_) return;
        owner_.handle(*this, m);
      }
    }
    if (ended_) return;
    if (framer_.empty()) idle_.stop();
    else idle_.start();
  }

  static constexpr qint64 kReadChunk = 1 << 20;
  static constexpr qint64 kReplyBacklog = 1 << 20;

  FlingoPeerListener& owner_;
  QTcpSocket* socket_;
  QHostAddress sender_;
  MessageFramer framer_;
  QTimer idle_;
  bool ended_ = false;
  bool reading_ = false;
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
    LOG_INFO("listener.newConnectionHandler {}:{}", socket->peerAddress().toString().toStdString(), socket->peerPort());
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

void FlingoPeerListener::handle(Session& session, const std::string& bytes) {
  LOG_DEBUG("Flingo received message: {}",
            isValidUtf8(bytes) ? (bytes.size() > 512 ? bytes.substr(0, 512) + "..." : bytes) : std::string("Empty"));
  auto read = readPeerMessage(bytes);
  if (auto* fault = std::get_if<PeerMessageFault>(&read)) {
    if (*fault == PeerMessageFault::notJson) {
      if (auto line = faults_.line("Error parsing json"))
        LOG_ERROR("{}: {}", *line, isValidUtf8(bytes) ? bytes.substr(0, 256) : std::string("No Data"));
    } else if (faults_.line("not a dictionary")) {
      DDLogCloud("Error receiving message casting to Dictionary: " + std::to_string(bytes.size()) + " bytes",
                 LogLevel::failure);
    }
    return;
  }
  const PeerMessage& message = std::get<PeerMessage>(read);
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
  if (auto reply = handler_(message, session.sender())) session.reply(*reply);
}

}  // namespace oblanto
