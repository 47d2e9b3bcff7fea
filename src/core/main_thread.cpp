#include "core/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace oblanto {

bool isMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

void runOnMainSync(const std::function<void()>& body) {
  if (isMainThread()) {
    body();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&body] { body(); }, Qt::BlockingQueuedConnection);
}

}  // namespace oblanto
