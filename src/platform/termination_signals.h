#pragma once

#include <QObject>

class QSocketNotifier;

namespace oblanto {

// Turns SIGTERM and SIGINT (a service stop, Ctrl-C) into an orderly quit of the event loop, so the
// termination sequence runs before the process ends. One instance, on the main thread.
class TerminationSignals final : public QObject {
  Q_OBJECT
 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace oblanto
