#pragma once

// The TCP side of discovery: peers connect to the advertised port and send JSON messages, each
// ended by CR LF. Every connection is a session of its own, with its own framing, and a reply goes
// back on the connection its request came in on. Only peer players are accepted (this machine or
// an address of its own subnets); with a peer secret set, every message must carry it as
// "secret". At most 8 sessions; an unfinished message idle for 60 s, one beyond 64 MiB, or one with
// more values or nesting than any real message (kMaxPeerMessageValues, kMaxPeerMessageDepth)
// closes its session. Messages are read off the main thread, one at a time per session and in
// order, and the session takes no more bytes from its peer meanwhile; the handler runs on the main
// thread.

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/logging/repeated_lines.h"
#include "groups/model/message_framer.h"
#include "groups/model/peer_message.h"

class QTcpSocket;

namespace oblanto {

class FlingoPeerListener final : public QObject {
  Q_OBJECT

 public:
  // The reply to send back, none for no reply. The message is the handler's to move from.
  using Handler = std::function<std::optional<PeerReply>(PeerMessage&& message, const QHostAddress& sender)>;

  struct Options {
    std::size_t maxSessions = 8;
    std::chrono::milliseconds idleLimit{60000};
    std::size_t bufferLimit = MessageFramer::kDefaultLimit;
    // The setting peerSecret, read for every message.
    std::function<std::string()> peerSecret;
    // Whether an address may talk to the listener at all.
    std::function<bool(const QHostAddress&)> isPeer;
  };

  FlingoPeerListener(Options options, Handler handler, QObject* parent = nullptr);
  ~FlingoPeerListener() override;

  // On a port the system chooses; false when it cannot listen.
  bool listen();
  void close();
  bool listening() const { return server_.isListening(); }
  // Why the last listen() failed.
  std::string errorString() const { return server_.errorString().toStdString(); }
  quint16 port() const { return server_.serverPort(); }
  int sessionCount() const;

 private:
  class Session;
  // A message as read off the main thread, with what a fault's line shows of it.
  struct ReadMessage {
    std::variant<PeerMessage, PeerMessageFault> read = PeerMessageFault::notJson;
    std::size_t size = 0;
    std::string excerpt;
  };
  static ReadMessage readMessage(std::string&& bytes);
  void accept();
  void handle(Session& session, ReadMessage&& read);
  void fault(const char* kind);

  Options options_;
  Handler handler_;
  QTcpServer server_;
  RepeatedLines faults_;
};

}  // namespace oblanto
