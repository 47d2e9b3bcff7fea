/*
 * Moves work between the Qt main thread and pool threads through queued calls on the application
 * object.
 */
#include "core/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace oblanto {

bool isMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // Without an application object, every thread counts as the main one, so runOnMainSync runs the
  // body in place.
  return app == nullptr || QThread::currentThread() == app->thread();
}

void runOnMainSync(const std::function<void()>& body) {
  if (isMainThread()) {
    body();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&body] { body(); }, Qt::BlockingQueuedConnection);
}

void runOffMainThread(std::function<void()> work, std::function<void()> done, QObject* context) {
  QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done), context = QPointer(context)] {
    work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [done, context] {
          // Checked on the main thread right before the call, not when the work ends.
          if (context) done();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace oblanto
