#pragma once

#include <QHostAddress>
#include <QObject>

#include <cstdint>
#include <memory>

#include "input/model/tuio_client_model.h"

class QTcpServer;
class QUdpSocket;

namespace oblanto {

// Receives TUIO 1.1 over OSC on one port, UDP and TCP, and hands every message (also each one of
// a bundle) to its model on the main thread. It listens on loopback, or on the address of the
// interface that the setting "tuioInterface" names, never on every interface: touch frames move
// the player's pointer.
class TUIOClient final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kMaxPacketBytes = 65536;

  explicit TUIOClient(std::uint16_t port, QObject* parent = nullptr);
  ~TUIOClient() override;

  // Starts the session clock and listens; false (and logged) when the port cannot be had.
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
  void readDatagrams();
  void acceptConnection();

  std::uint16_t port_;
  bool connected_ = false;
  TuioClientModel model_;
  QUdpSocket* udp_ = nullptr;
  QTcpServer* tcp_ = nullptr;
};

// The player's one client, on port 3333, made on first use.
TUIOClient& tuioClient();

}  // namespace oblanto
