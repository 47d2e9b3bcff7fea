/*
 * Hands work from other threads to the main thread through Qt's event queue and tracks how far
 * each waiting call has got. The caller and the queued lambda share a Call, and under the State
 * mutex they settle which of them moves it out of queued first. State is held by shared pointer,
 * so lambdas still in the queue can use it after the object is gone.
 */
#include "api/main_thread_call.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <mutex>
#include <set>

#include "core/main_thread.h"

namespace oblanto {

namespace {

// One waiting caller with its own wake-up, so that finishing one call wakes only its caller.
struct Call {
  enum class Stage { queued, running, done, dropped } stage = Stage::queued;
  std::function<void()> body;
  std::condition_variable changed;
};

}  // namespace

struct MainThreadCall::State {
  std::mutex mutex;  // guards everything here and the stages of the calls
  std::condition_variable changed;
  bool closed = false;
  std::set<Call*> waiting;

  // The caller must hold the mutex.
  void closeLocked() {
    closed = true;
    changed.notify_all();
    for (Call* call : waiting) call->changed.notify_all();
  }
};

MainThreadCall::MainThreadCall() : state_(std::make_shared<State>()), context_(std::make_unique<QObject>()) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, context_.get(), [state = state_] {
      std::lock_guard lock(state->mutex);
      state->closeLocked();
    });
}

MainThreadCall::~MainThreadCall() {
  close();
  // A QObject must not be deleted from another thread while its own may be delivering events to
  // it, so its event loop does it.
  if (!isMainThread()) context_.release()->deleteLater();
}

void MainThreadCall::close() {
  std::lock_guard lock(state_->mutex);
  state_->closeLocked();
}

void MainThreadCall::reopen() {
  std::lock_guard lock(state_->mutex);
  state_->closed = false;
}

bool MainThreadCall::run(std::function<void()> body, std::chrono::milliseconds wait) {
  auto state = state_;
  if (isMainThread()) {
    {
      std::lock_guard lock(state->mutex);
      if (state->closed) return false;
    }
    // Runs unlocked, so the body may itself call run() or close() without deadlock.
    body();
    return true;
  }
  auto call = std::make_shared<Call>();
  call->body = std::move(body);
  {
    std::lock_guard lock(state->mutex);
    if (state->closed) return false;
    state->waiting.insert(call.get());
  }
  QMetaObject::invokeMethod(
      context_.get(),
      [state, call] {
        {
          std::lock_guard lock(state->mutex);
          // The caller has given up, and what its body refers to may be gone.
          if (call->stage != Call::Stage::queued) return;
          call->stage = Call::Stage::running;
        }
        call->body();
        std::lock_guard lock(state->mutex);
        call->stage = Call::Stage::done;
        call->changed.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(state->mutex);
  // With a wait of 200 ms, a body taken at 150 ms that needs 500 ms returns true at about 650 ms;
  // one still queued at 200 ms is dropped.
  call->changed.wait_for(lock, wait, [&] { return call->stage == Call::Stage::done || state->closed; });
  state->waiting.erase(call.get());
  if (call->stage == Call::Stage::queued) {
    call->stage = Call::Stage::dropped;
    return false;
  }
  // Taken: the body may hold what the caller gave it, so the caller waits for its end.
  call->changed.wait(lock, [&] { return call->stage == Call::Stage::done; });
  return true;
}

void MainThreadCall::post(std::function<void()> body) {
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
