/*
 * Runs a network access manager on its own thread by queuing work to a context object that lives
 * there. Construction and stop() block until their step has run on that thread.
 */
#include "core/network_thread.h"

#include "core/ruled_network_access_manager.h"

namespace oblanto {

NetworkThread::NetworkThread(const QString& name) {
  thread_.setObjectName(name);
  thread_.start();
  context_.moveToThread(&thread_);
  // Blocking, so manager_ is set before the constructor returns.
  QMetaObject::invokeMethod(
      &context_, [this] { manager_ = new RuledNetworkAccessManager(&context_); }, Qt::BlockingQueuedConnection);
}

NetworkThread::~NetworkThread() { stop(); }

void NetworkThread::post(std::function<void()> job) {
  QMetaObject::invokeMethod(&context_, std::move(job), Qt::QueuedConnection);
}

void NetworkThread::stop(const std::function<void()>& last) {
  if (stopped_) return;
  stopped_ = true;
  QThread* owner = QThread::currentThread();
  QMetaObject::invokeMethod(
      &context_,
      [this, owner, &last] {
        if (last) last();
        // Deleted before the context moves: as its child, the manager would otherwise move along
        // to the owner's thread.
        delete manager_;
        manager_ = nullptr;
        // The context goes back with its owner, so that it is destroyed on a living thread.
        context_.moveToThread(owner);
      },
      Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

}  // namespace oblanto
