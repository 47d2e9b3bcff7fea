#include <QCoreApplication>
#include <QTimer>

#include <memory>

#include "tasks/machine/on_off_timers.h"

namespace oblanto {
namespace {

// Both timers live on the main thread and are only touched there: every call is queued to it in
// order, so a cancel queued before a set is done before it, and no caller waits for the main
// thread (which may itself be waiting for the caller at shutdown).
class MainThreadOnOffTimers final : public OnOffTimers {
 public:
  ~MainThreadOnOffTimers() override {
    queue([state = state_] {
      delete state->off;
      delete state->on;
      state->off = state->on = nullptr;
    });
  }
  void setOffTimer(std::chrono::milliseconds after, std::function<void()> action) override {
    queue([state = state_, after, action = std::move(action)] { restart(state->off, after, action); });
  }
  void cancelOffTimer() override {
    queue([state = state_] {
      if (state->off) state->off->stop();
    });
  }
  void setOnTimer(std::chrono::milliseconds after, std::function<void()> action) override {
    queue([state = state_, after, action = std::move(action)] { restart(state->on, after, action); });
  }

 private:
  struct State {
    QTimer* off = nullptr;
    QTimer* on = nullptr;
  };
  static void restart(QTimer*& timer, std::chrono::milliseconds after, const std::function<void()>& action) {
    if (timer == nullptr) {
      timer = new QTimer();
      timer->setSingleShot(true);
    }
    timer->stop();
    QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(timer, &QTimer::timeout, timer, action);
    timer->start(after);
  }
  static void queue(std::function<void()> job) {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

std::unique_ptr<OnOffTimers> makeMainThreadOnOffTimers() { return std::make_unique<MainThreadOnOffTimers>(); }

}  // namespace oblanto
