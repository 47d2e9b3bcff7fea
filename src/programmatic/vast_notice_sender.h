#pragma once

#include <QObject>

#include <chrono>
#include <memory>

#include "programmatic/model/vast_tracking.h"

class QNetworkAccessManager;

namespace oblanto {

// Tells VAST ad servers what happened: one GET per notice, the answer body ignored, never
// retried; only web addresses are called (the network access rule), through one network access
// manager on the main thread. An answer outside 200 to 299, a failure or no answer is logged.
class VastNoticeSender final : public QObject {
  Q_OBJECT

 public:
  explicit VastNoticeSender(QObject* parent = nullptr);
  ~VastNoticeSender() override;

  // The sender of the player, made on first use on the main thread.
  static VastNoticeSender& shared();

  // Sends the notice at once and returns; main thread.
  void send(const VastNotice& notice);

  static constexpr std::chrono::milliseconds kTimeout{5000};
  static constexpr int kMaxRedirects = 5;

 private:
  std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace oblanto
