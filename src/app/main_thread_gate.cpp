#include "app/main_thread_gate.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <mutex>

#include "core/main_thread.h"

namespace oblanto {

struct MainThreadGate::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
};

namespace {

struct Call {
  bool done = false;
};

}  // namespace

MainThreadGate::MainThreadGate() : state_(std::make_shared<State>()), context_(std::make_unique<QObject>()) {
  // The main loop ends before the workers are joined: from then on nobody runs the calls.
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, context_.get(), [state = state_] {
      std::lock_guard lock(state->mutex);
      state->closed = true;
      state->changed.notify_all();
    });
}

MainThreadGate::~MainThreadGate() {
  close();
  // Queued calls may still wait for the receiver in the main loop: it goes there, if ever.
  if (!isMainThread()) context_.release()->deleteLater();
}

void MainThreadGate::close() {
  std::lock_guard lock(state_->mutex);
  state_->closed = true;
  state_->changed.notify_all();
}

bool MainThreadGate::closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

bool MainThreadGate::call(const std::function<void()>& body) {
  return callAndWait([&body](const std::function<void()>& done) {
    body();
    done();
  });
}

bool MainThreadGate::callAndWait(const std::function<void(std::function<void()> done)>& start) {
  auto state = state_;
  auto call = std::make_shared<Call>();
  auto done = [state, call] {
    std::lock_guard lock(state->mutex);
    call->done = true;
    state->changed.notify_all();
  };
  if (isMainThread()) {
    if (closed()) return false;
    start(done);
    // On the main thread nothing can wait for a later `done`.
    return true;
  }
  // `start` belongs to the caller's frame: it is only touched while the caller still waits.
  QMetaObject::invokeMethod(
      context_.get(),
      [state, call, &start, done] {
        {
          std::lock_guard lock(state->mutex);
          if (state->closed) return;
        }
        start(done);
      },
      Qt::QueuedConnection);
  std::unique_lock lock(state->mutex);
  // close() runs on the main thread, so it never overlaps `start`: once closed, `start` has
  // either run or never will.
  state->changed.wait(lock, [&] { return call->done || state->closed; });
  return call->done;
}

void MainThreadGate::post(std::function<void()> body) {
  auto state = state_;
  QMetaObject::invokeMethod(
      context_.get(),
      [state, body = std::move(body)] {
        {
          std::lock_guard lock(state->mutex);
          if (state->closed) return;
        }
        body();
      },
      Qt::QueuedConnection);
}

}  // namespace oblanto
