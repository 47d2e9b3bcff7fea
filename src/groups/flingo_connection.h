#pragma once

// The TCP connection a controller holds to its selected peer screen: compact JSON messages each
// followed by CR LF, the peer's answers framed the same way. A failed or closed connection is
// tried again on a fresh socket after a pause that grows from 1 s to 30 s; cancelling stops
// every try. Main thread.

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "groups/model/message_framer.h"
#include "groups/model/retry_backoff.h"

class QTcpSocket;

namespace oblanto {

class FlingoConnection final : public QObject {
  Q_OBJECT

 public:
  explicit FlingoConnection(QString address, quint16 port, QObject* parent = nullptr);
  ~FlingoConnection() override;

  void connect();
  // Ends the connection and every later try.
  void cancel();
  bool ready() const;
  const QString& address() const { return address_; }
  quint16 port() const { return port_; }

  // Writes the object as one message, with "secret" when the setting peerSecret holds one; false
  // when it cannot be written or the connection is not ready.
  bool send(nlohmann::json object);

 signals:
  void messageReceived(const std::string& message);
  void readyChanged(bool ready);

 private:
  void attempt();
  void failed(const QString& why);
  void readArrived();

  QString address_;
  quint16 port_;
  std::unique_ptr<QTcpSocket> socket_;
  MessageFramer framer_;
  RetryBackoff backoff_;
  QTimer retry_;
  bool cancelled_ = false;
};

}  // namespace oblanto
