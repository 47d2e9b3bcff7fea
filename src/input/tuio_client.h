#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>

#include "base/listen_retry.h"
#include "base/logging/repeated_lines.h"
#include "input/model/tuio_client_model.h"

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

namespace oblanto {

// Receives TUIO 1.1 over OSC on one port, UDP and TCP, and hands every message (also each one of
// a bundle) to its model on the main thread. It listens on loopback, or on the address of the
// interface that the setting "tuioInterface" names, never on every interface: touch frames move
// the player's pointer.
//
// A flooding source must not take the main thread from the frames: the client reads for at most
// kTurnBudget at a time and then leaves the thread as long to the rest; what the socket cannot
// hold meanwhile is lost, as UDP allows (TCP holds the sender back). A packet gives at most
// kMaxMessagesPerPacket messages: a frame of every cursor the model keeps fits many times over.
//
// A port another program holds is tried again every `retryInterval` until the client has it, as
// the local API does; the failure is logged once, not at every try.
class TUIOClient final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kMaxPacketBytes = 65536;
  static constexpr std::size_t kMaxMessagesPerPacket = 512;
  static constexpr std::chrono::milliseconds kTurnBudget{4};

  explicit TUIOClient(std::uint16_t port, QObject* parent = nullptr,
                      std::chrono::milliseconds retryInterval = kListenRetryInterval);
  ~TUIOClient() override;

  // Starts the session clock and listens; false (and logged) when the port cannot be had, and
  // then tried again on a timer.
  bool connect();
  bool connected() const { return connected_; }
  std::uint16_t port() const { return port_; }
  // The port actually bound (the given one, or the system's pick for port 0).
  std::uint16_t boundPort() const;
  QHostAddress listenAddress() const;

  TuioClientModel& model() { return model_; }
  void addTuioListener(TuioListener& listener) { model_.addTuioListener(listener); }
  void removeTuioListener(TuioListener& listener) { model_.removeTuioListener(listener); }
  // Hands one OSC packet to the model.
  void takePacket(const char* data, std::size_t size);

 signals:
  // After every packet (tests and the benchmark wait on it).
  void packetTaken();

 private:
  // Binds the port; on failure the next try waits for the timer.
  bool listen();
  void readDatagrams();
  void acceptConnection();
  // One TCP connection: the packet it is reading, and whether the rest waits for a later turn.
  struct Stream {
    QByteArray buffer;
    bool scheduled = false;
  };
  // Reads the length-prefixed packets of one TCP connection, within the turn's budget.
  void readStream(QTcpSocket* socket, const std::shared_ptr<Stream>& stream);

  std::uint16_t port_;
  bool connected_ = false;
  bool readScheduled_ = false;
  bool failureLogged_ = false;
  QTimer retry_;
  TuioClientModel model_;
  RepeatedLines warnings_;
  QUdpSocket* udp_ = nullptr;
  QTcpServer* tcp_ = nullptr;
};

// The player's one client, on port 3333, made on first use.
TUIOClient& tuioClient();

}  // namespace oblanto
