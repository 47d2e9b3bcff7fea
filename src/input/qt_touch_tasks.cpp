/*
 * Runs tasks from the Qt event loop, so even a zero delay waits until the caller has returned.
 */
#include "input/qt_touch_tasks.h"

#include <QTimer>

namespace oblanto {

void QtTouchTasks::post(std::function<void()> task, std::chrono::milliseconds delay) {
  QTimer::singleShot(delay, Qt::PreciseTimer, &context_, std::move(task));
}

}  // namespace oblanto
