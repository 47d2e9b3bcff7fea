#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace oblanto {

// The two one-shot timers of the on/off schedule; setting one replaces its predecessor.
class OnOffTimers {
 public:
  virtual ~OnOffTimers() = default;
  virtual void setOffTimer(std::chrono::milliseconds after, std::function<void()> action) = 0;
  virtual void cancelOffTimer() = 0;
  virtual void setOnTimer(std::chrono::milliseconds after, std::function<void()> action) = 0;
};

// Timers of the Qt main thread; callable from any thread. The application object must exist.
std::unique_ptr<OnOffTimers> makeMainThreadOnOffTimers();

}  // namespace oblanto
