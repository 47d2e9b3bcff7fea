#pragma once

#include <QObject>
#include <QThread>

#include <functional>

class QNetworkAccessManager;

namespace oblanto {

// A thread of its own with a network access manager living on it: one client's requests are
// made there and their replies handled there, while blocking callers wait on other threads. The
// manager keeps the network access rule: the web only, never the player's own API.
class NetworkThread {
 public:
  explicit NetworkThread(const QString& name);
  ~NetworkThread();  // stop()
  NetworkThread(const NetworkThread&) = delete;
  NetworkThread& operator=(const NetworkThread&) = delete;

  // The receiver of queued calls and reply connections; it lives on the thread.
  QObject& context() { return context_; }
  // On the thread only; null once stopped.
  QNetworkAccessManager* manager() const { return manager_; }
  bool isCurrent() const { return QThread::currentThread() == &thread_; }
  // Queues `job` onto the thread (after stop() onto the owner's, with no manager: check it).
  void post(std::function<void()> job);
  // Runs `last` on the thread, deletes the manager and ends the thread; once, from another thread.
  void stop(const std::function<void()>& last = {});

 private:
  QThread thread_;
  QObject context_;
  QNetworkAccessManager* manager_ = nullptr;
  bool stopped_ = false;
};

}  // namespace oblanto
