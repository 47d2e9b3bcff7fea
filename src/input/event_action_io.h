#pragma once

#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "input/model/network_send_params.h"

class QThread;

namespace oblanto {

// The network and serial work of event actions, each started at its deadline on a thread of its
// own, so nothing waits on the main thread: web requests, TCP and UDP sends on the network
// thread, RS232 writes one after another on the serial thread. Every socket is closed and let go
// once it answered, sent or timed out.
class EventActionIo {
 public:
  EventActionIo();
  ~EventActionIo();  // ends the jobs still pending
  EventActionIo(const EventActionIo&) = delete;
  EventActionIo& operator=(const EventActionIo&) = delete;

  static constexpr std::chrono::seconds kRequestTimeout{60};
  static constexpr std::chrono::seconds kConnectTimeout{10};
  static constexpr std::chrono::seconds kTransferTimeout{3};
  // The largest TCP answer passed on to the cloud log.
  static constexpr std::size_t kAnswerLimit = 1024;

  // One GET, not answered from a cache.
  void request(const QUrl& url, std::chrono::milliseconds delay);
  // Connects, writes the bytes, reads one answer and cloud-logs it.
  void sendTCP(NetworkSend send, std::chrono::milliseconds delay);
  // One datagram.
  void sendUDP(NetworkSend send, std::chrono::milliseconds delay);
  // Sets the line speed of a catalogued serial port and writes the bytes; nothing is written
  // when the port cannot be configured.
  void writeRS232(std::string path, long rate, ActionBytes bytes, std::chrono::milliseconds delay);

  // Requests and sockets at work or waiting for their deadline.
  int pendingJobs() const { return pending_->load(); }

 private:
  class NetworkWorker;
  class SerialWorker;

  std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<QThread> networkThread_;
  std::unique_ptr<QThread> serialThread_;
  NetworkWorker* network_ = nullptr;  // lives on networkThread_
  SerialWorker* serial_ = nullptr;    // lives on serialThread_
};

}  // namespace oblanto
