/*
 * Receives OSC packets over UDP and TCP on one port number and feeds their messages to the TUIO
 * model. connect() starts the session and calls listen(), which binds both sockets or arms the
 * retry timer. Datagrams and length-prefixed TCP packets take separate reading paths that meet in
 * takePacket(). Both paths watch a time budget and continue from a timer when it is used up, so
 * that other work on the thread gets its turn.
 */
#include "input/tuio_client.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "input/osc_packet_decoder.h"

namespace oblanto {

TUIOClient::TUIOClient(std::uint16_t port, QObject* parent, std::chrono::milliseconds retryInterval)
    : QObject(parent), port_(port) {
  retry_.setSingleShot(true);
  retry_.setInterval(retryInterval);
  QObject::connect(&retry_, &QTimer::timeout, this, &TUIOClient::listen);
}

TUIOClient::~TUIOClient() = default;

QHostAddress TUIOClient::listenAddress() const {
  const std::optional<std::string> name = settings::tuioInterface.get();
  if (!name || name->empty()) return QHostAddress(QHostAddress::LocalHost);
  const QNetworkInterface iface = QNetworkInterface::interfaceFromName(QString::fromStdString(*name));
  // The first IPv4 address wins. An unknown interface name has no entries and ends in the loopback
  // fallback below.
  for (const QNetworkAddressEntry& entry : iface.addressEntries())
    if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) return entry.ip();
  LOG_WARNING("TuioClient: interface {} has no IPv4 address, listening on loopback", *name);
  return QHostAddress(QHostAddress::LocalHost);
}

std::uint16_t TUIOClient::boundPort() const { return udp_ != nullptr ? udp_->localPort() : 0; }

bool TUIOClient::connect() {
  // Done here and not in listen(), so the retries do not start the session again.
  model_.startSession();
  return listen();
}

bool TUIOClient::listen() {
  // Each try starts from new sockets. The old ones go first, as they could still hold the port.
  retry_.stop();
  delete udp_;
  delete tcp_;
  udp_ = new QUdpSocket(this);
  tcp_ = new QTcpServer(this);
  // Sources send to these sockets directly; without this, binding them asks the system's proxy
  // configuration and waits for its answer on the main thread, at the start on the way to the
  // first frame.
  udp_->setProxy(QNetworkProxy::NoProxy);
  tcp_->setProxy(QNetworkProxy::NoProxy);
  const QHostAddress address = listenAddress();
  bool ok = false;
  // For the system's pick (port 0) the number free for UDP may be taken for TCP: pick again.
  for (int attempt = 0; attempt < (port_ == 0 ? 20 : 1) && !ok; ++attempt) {
    udp_->close();
    // TCP takes the number that UDP got, so both share one port. If UDP is given 40000 and TCP
    // finds it taken, the UDP socket is closed and the system picks again, up to 20 times; a fixed
    // port gets one try.
    ok = udp_->bind(address, port_) && tcp_->listen(address, udp_->localPort());
  }
  if (ok) {
    QObject::connect(udp_, &QUdpSocket::readyRead, this, &TUIOClient::readDatagrams);
    QObject::connect(tcp_, &QTcpServer::newConnection, this, &TUIOClient::acceptConnection);
    if (failureLogged_) LOG_INFO("TuioClient: listening on port {}", port_);
    else LOG_DEBUG("Listening for messages on port {}", port_);
    failureLogged_ = false;
  } else {
    if (!failureLogged_) LOG_ERROR("TuioClient: failed to connect to port {}", port_);
    failureLogged_ = true;
    delete udp_;
    delete tcp_;
    udp_ = nullptr;
    tcp_ = nullptr;
    retry_.start();
  }
  connected_ = ok;
  return ok;
}

void TUIOClient::takePacket(const char* data, std::size_t size) {
  if (size > kMaxPacketBytes) return;
  // Asking for one message above the limit tells a full packet from an overfull one: 512 messages
  // pass unnoticed, 513 are cut to 512 with a warning.
  std::vector<OscMessage> messages = decodeOscPacket(data, size, kMaxMessagesPerPacket + 1);
  if (messages.size() > kMaxMessagesPerPacket) {
    messages.resize(kMaxMessagesPerPacket);
    if (auto line = warnings_.line("TuioClient: a packet of too many messages, the rest dropped"))
      LOG_WARNING("{}", *line);
  }
  for (const OscMessage& message : messages) model_.take(message);
  emit packetTaken();
}

void TUIOClient::readDatagrams() {
  if (readScheduled_) return;  // a flood: the thread's other work comes first
  const auto until = std::chrono::steady_clock::now() + kTurnBudget;
  while (udp_ != nullptr && udp_->hasPendingDatagrams()) {
    if (std::chrono::steady_clock::now() >= until) {
      // While this is set, readyRead returns at once, so new datagrams cannot cut the pause short.
      // The timer clears it before reading on.
      readScheduled_ = true;
      QTimer::singleShot(kTurnBudget, this, [this] {
        readScheduled_ = false;
        readDatagrams();
      });
      return;
    }
    const QNetworkDatagram datagram = udp_->receiveDatagram(static_cast<qint64>(kMaxPacketBytes));
    const QByteArray data = datagram.data();
    takePacket(data.constData(), static_cast<std::size_t>(data.size()));
  }
}

void TUIOClient::acceptConnection() {
  while (QTcpSocket* socket = tcp_->nextPendingConnection()) {
    // OSC over TCP: each packet after its length, a 32-bit big-endian number. The socket holds
    // no more than one packet: the rest waits in the sender.
    socket->setReadBufferSize(static_cast<qint64>(4 + kMaxPacketBytes));
    // Shared by the readyRead handler and a delayed turn, so a half-read packet survives between
    // calls.
    auto stream = std::make_shared<Stream>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, stream] { readStream(socket, stream); });
  }
}

void TUIOClient::readStream(QTcpSocket* socket, const std::shared_ptr<Stream>& stream) {
  if (stream->scheduled) return;
  QByteArray* buffer = &stream->buffer;
  const auto until = std::chrono::steady_clock::now() + kTurnBudget;
  for (;;) {
    // Only the missing bytes are read, so the buffer never runs into the next packet. When too few
    // have come, the part read stays in the buffer until the next readyRead.
    if (buffer->size() < 4) buffer->append(socket->read(4 - buffer->size()));
    if (buffer->size() < 4) return;
    const auto* b = reinterpret_cast<const unsigned char*>(buffer->constData());
    // The bytes 00 00 01 2C give 300, so the whole packet takes 304 bytes with its prefix.
    const std::uint32_t length =
        (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    // Checked before the body is read: a longer packet would never fit the socket's read buffer,
    // and without its end the start of the next one is unknown.
    if (length > kMaxPacketBytes) {
      LOG_WARNING("TuioClient: a TCP packet of {} bytes, connection closed", length);
      buffer->clear();
      socket->abort();
      return;
    }
    const qsizetype whole = static_cast<qsizetype>(4 + length);
    if (buffer->size() < whole) buffer->append(socket->read(whole - buffer->size()));
    if (buffer->size() < whole) return;
    takePacket(buffer->constData() + 4, length);
    buffer->clear();
    // Bytes already waiting may bring no further readyRead, so a timer must resume the reading.
    // With nothing waiting, the loop goes round once more and returns at the prefix.
    if (socket->bytesAvailable() > 0 && std::chrono::steady_clock::now() >= until) {
      stream->scheduled = true;
      // The socket is the timer's context, so a pending turn is dropped when the socket is
      // deleted.
      QTimer::singleShot(kTurnBudget, socket, [this, socket, stream] {
        stream->scheduled = false;
        readStream(socket, stream);
      });
      return;
    }
  }
}

TUIOClient& tuioClient() {
  // Creating the client does not open the port; that takes a call to connect().
  static TUIOClient* client = new TUIOClient(3333);  // lives as long as the application
  return *client;
}

}  // namespace oblanto
