#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;

namespace oblanto {

// Turns SIGTERM and SIGINT (a service stop, Ctrl-C) into an orderly quit of the event loop, so the
// termination sequence runs before the process ends. The main thread may be busy when the signal
// comes, or the sequence may hang: a watch thread then runs `rescue` (what can be saved without
// the main thread) once `orderlyLimit` has passed and ends the process, so a stop is honoured
// within orderlyLimit + kRescueLimit; with status 143, or 0 when only the teardown after the
// orderly stop was left. One instance, on the main thread.
class TerminationSignals final : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kOrderlyLimit{8000};
  static constexpr std::chrono::milliseconds kRescueLimit{1500};

  explicit TerminationSignals(std::function<void()> rescue = {}, std::chrono::milliseconds orderlyLimit = kOrderlyLimit,
                              QObject* parent = nullptr);
  ~TerminationSignals() override;

  // The orderly stop has done its work (the unsent logs saved): what is left is the teardown, and
  // a watch that ends it then ends the process with status 0 and no rescue.
  void orderlyStopDone();

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace oblanto
