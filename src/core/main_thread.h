#pragma once

#include <functional>

class QObject;

namespace oblanto {

// Runs `body` on the Qt main thread and returns once it has finished: at once when called on the
// main thread (before anything already queued there), else through a blocking queued call.
// The main thread must never wait for a thread that may be inside this call.
void runOnMainSync(const std::function<void()>& body);

bool isMainThread();

// Runs `work` on a pool thread, then `done` on the main thread's event loop; `done` is dropped
// when `context` is gone by then.
void runOffMainThread(std::function<void()> work, std::function<void()> done, QObject* context);

}  // namespace oblanto
