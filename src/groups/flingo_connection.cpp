#include "groups/flingo_connection.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <limits>
#include <optional>
#include <string_view>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "groups/model/reply_text.h"

namespace oblanto {
namespace {

// Pieces of the text go to the socket whole.
constexpr std::size_t kWholePiece = std::numeric_limits<std::size_t>::max();

}  // namespace

FlingoConnection::FlingoConnection(QString address, quint16 port, QObject* parent)
    : QObject(parent), address_(std::move(address)), port_(port) {
  retry_.setSingleShot(true);
  QObject::connect(&retry_, &QTimer::timeout, this, &FlingoConnection::attempt);
}

FlingoConnection::~FlingoConnection() { cancel(); }

void FlingoConnection::connect() {
  if (cancelled_ || socket_ || retry_.isActive()) return;
  attempt();
}

void FlingoConnection::attempt() {
  if (cancelled_) return;
  // Every try on a socket of its own: an old one may still report its end.
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    socket_.release()->deleteLater();
  }
  framer_ = MessageFramer();
  socket_ = std::make_unique<QTcpSocket>();
  QTcpSocket* socket = socket_.get();
  const std::string name = address_.toStdString() + ":" + std::to_string(port_);
  LOG_DEBUG("NWConnection: {} is preparing", name);
  QObject::connect(socket, &QTcpSocket::connected, this, [this, socket, name] {
    LOG_DEBUG("NWConnection: {} established", name);
    // A message goes out in several writes (its text, an inline picture, its line end): the last
    // one must not wait for the peer's acknowledgement of the others.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    backoff_.succeeded();
    emit readyChanged(true);
  });
  QObject::connect(socket, &QTcpSocket::readyRead, this, &FlingoConnection::readArrived);
  QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
    if (socket == socket_.get()) failed(socket->errorString());
  });
  QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    if (socket == socket_.get()) failed(QStringLiteral("end of stream"));
  });
  socket->connectToHost(QHostAddress(address_), port_);
}

void FlingoConnection::failed(const QString& why) {
  if (cancelled_ || retry_.isActive()) return;
  const bool wasReady = socket_ && socket_->state() == QAbstractSocket::ConnectedState;
  const auto pause = backoff_.next();
  LOG_DEBUG("NWConnection: {}:{} failed with {}; trying again in {} ms", address_.toStdString(), port_,
            why.toStdString(), pause.count());
  if (socket_) {
    QTcpSocket* old = socket_.release();
    old->disconnect(this);
    old->abort();
    old->deleteLater();
  }
  if (wasReady) emit readyChanged(false);
  retry_.start(pause);
}

void FlingoConnection::readArrived() {
  if (!socket_) return;
  const QByteArray bytes = socket_->readAll();
  LOG_DEBUG("NWConnection: {} bytes error: No Error", bytes.size());
  for (auto& message : framer_.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
    emit messageReceived(message);
  if (framer_.overflowed()) {
    LOG_ERROR("NWConnection: an answer of {} passes the bound; the connection starts again", address_.toStdString());
    failed(QStringLiteral("answer too large"));
  }
}

void FlingoConnection::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  retry_.stop();
  if (!socket_) return;
  const bool wasReady = socket_->state() == QAbstractSocket::ConnectedState;
  QTcpSocket* old = socket_.release();
  old->disconnect(this);
  old->abort();
  old->deleteLater();
  LOG_DEBUG("NWConnection: {}:{} is Cancelled", address_.toStdString(), port_);
  if (wasReady) emit readyChanged(false);
}

bool FlingoConnection::ready() const {
  return !cancelled_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

bool FlingoConnection::send(nlohmann::json object) {
  if (!ready()) return false;
  if (const std::string secret = settings::peerSecret.get(); !secret.empty()) object["secret"] = secret;
  // The compact form, as dump() writes it, in pieces: an inline picture's base64 goes to the
  // socket from the object itself, neither escaped character by character nor copied first.
  std::optional<ReplyText> text;
  try {
    text.emplace(PeerReply{std::move(object), {}}, "\r\n", ReplyText::InvalidUtf8::refused);
  } catch (const nlohmann::json::exception&) {
    return false;  // not text a peer could read
  }
  for (std::string_view piece = text->next(kWholePiece); !piece.empty(); piece = text->next(kWholePiece)) {
    if (socket_->write(piece.data(), static_cast<qint64>(piece.size())) != static_cast<qint64>(piece.size())) {
      LOG_ERROR("NWConnection: {}", socket_->errorString().toStdString());
      return false;
    }
  }
  return true;
}

}  // namespace oblanto
