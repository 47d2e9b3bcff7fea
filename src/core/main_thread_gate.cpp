#include "core/main_thread_gate.h"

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
  // queued → running (`start` runs) → started (it returned; `done` not yet called) → done;
  // a call not taken in time is dropped.
  enum class Stage { queued, running, started, done, dropped } stage = Stage::queued;
  std::function<void(std::function<void()> done)> start;
  std::condition_variable changed;
};

}  // namespace

struct MainThreadGate::State {
  std::mutex mutex;  // guards everything here and the stages of the calls
  bool closed = false;
  std::set<Call*> waiting;

  void closeLocked() {
    closed = true;
    for (Call* call : waiting) call->changed.notify_all();
  }
};

MainThreadGate::MainThreadGate() : state_(std::make_shared<State>()), context_(std::make_unique<QObject>()) {
  // The main loop ends before the workers are joined: from then on nobody runs the calls.
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, context_.get(), [state = state_] {
      std::lock_guard lock(state->mutex);
      state->closeLocked();
    });
}

MainThreadGate::~MainThreadGate() {
  close();
  // Queued calls may still wait for the receiver in the main loop: it goes there, if ever.
  if (!isMainThread()) context_.release()->deleteLater();
}

void MainThreadGate::close() {
  std::lock_guard lock(state_->mutex);
  state_->closeLocked();
}

void MainThreadGate::reopen() {
  std::lock_guard lock(state_->mutex);
  state_->closed = false;
}

bool MainThreadGate::closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

bool MainThreadGate::call(std::function<void()> body, std::optional<std::chrono::milliseconds> wait) {
  return enter(
      [body = std::move(body)](const std::function<void()>& done) {
        body();
        done();
      },
      wait);
}

bool MainThreadGate::callAndWait(std::function<void(std::function<void()> done)> start) {
  return enter(std::move(start), std::nullopt);
}

bool MainThreadGate::enter(std::function<void(std::function<void()> done)> start,
                           std::optional<std::chrono::milliseconds> wait) {
  auto state = state_;
  auto call = std::make_shared<Call>();
  call->start = std::move(start);
  auto done = [state, call] {
    std::lock_guard lock(state->mutex);
    call->stage = Call::Stage::done;
    call->changed.notify_all();
  };
  if (isMainThread()) {
    if (closed()) return false;
    call->start(done);
    // On the main thread nothing can wait for a later `done`.
    return true;
  }
  {
    std::lock_guard lock(state->mutex);
    if (state->closed) return false;
    state->waiting.insert(call.get());
  }
  QMetaObject::invokeMethod(
      context_.get(),
      [state, call, done] {
        {
          std::lock_guard lock(state->mutex);
          if (call->stage != Call::Stage::queued || state->closed) return;
          call->stage = Call::Stage::running;
        }
        call->start(done);
        std::lock_guard lock(state->mutex);
        if (call->stage == Call::Stage::running) call->stage = Call::Stage::started;
        call->changed.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(state->mutex);
  const auto taken = [&] { return call->stage != Call::Stage::queued || state->closed; };
  if (wait) {
    call->changed.wait_for(lock, *wait, taken);
  } else {
    call->changed.wait(lock, taken);
  }
  if (call->stage == Call::Stage::queued) {
    state->waiting.erase(call.get());
    call->stage = Call::Stage::dropped;
    return false;
  }
  // Taken: `start` may hold what the caller gave it, so the caller waits for its end, then for
  // `done` unless the gate closes meanwhile (a quitting main loop never calls it).
  call->changed.wait(
      lock, [&] { return call->stage == Call::Stage::done || (call->stage == Call::Stage::started && state->closed); });
  state->waiting.erase(call.get());
  return call->stage == Call::Stage::done;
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
