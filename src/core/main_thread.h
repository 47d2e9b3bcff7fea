#pragma once

#include <functional>

namespace oblanto {

// Runs `body` on the Qt main thread and returns once it has finished: at once when called on the
// main thread (before anything already queued there), else through a blocking queued call.
// The main thread must never wait for a thread that may be inside this call.
void runOnMainSync(const std::function<void()>& body);

bool isMainThread();

}  // namespace oblanto
