#pragma once

#include <QObject>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/model/clock.h"
#include "playback/playback_timers.h"
#include "programmatic/model/viooh_messages.h"
#include "programmatic/model/viooh_pending_pops.h"
#include "programmatic/viooh_environment.h"
#include "programmatic/viooh_settings.h"

class QNetworkAccessManager;

namespace oblanto {

// The VIOOH client's proofs of play: one POST a play with the proof-of-play key
// ("X-VIOOH-API-KEY"), redirects not followed. One that fails on the network or with a 5xx is kept
// in "pending-pops.json" (without the key) and sent again with a backoff, doubling from the first
// to the last pause; when the exchange answers again, what was kept goes at once. Main thread.
class VioohProofOfPlaySender final : public QObject {
  Q_OBJECT

 public:
  // `settings`, `env` and `network` outlive the sender.
  VioohProofOfPlaySender(const VioohSettings& settings, const VioohEnvironment& env, QNetworkAccessManager& network);
  ~VioohProofOfPlaySender() override;

  // Sends what an earlier client, or the player before a restart, kept.
  void sendKept();
  // No retry any more.
  void cancel();

  // Proves a play that came on screen at `shownAt` and was shown `durationMillis`.
  void proofOfPlay(const VioohBiddingResponse& bid, TimePoint shownAt, std::int64_t durationMillis,
                   const nlohmann::json& data);
  const VioohPendingPops& pending() const { return pending_; }

 signals:
  // A proof of play got its answer, or was given up or kept.
  void proofOfPlayDone();

 private:
  void sendProofOfPlay(VioohPendingPop pop, bool fromQueue);
  void keepProofOfPlay(VioohPendingPop pop);
  void scheduleQueuedProofsOfPlay();
  void sendQueuedProofsOfPlay();
  void storePending();
  std::optional<std::filesystem::path> pendingFile() const;

  const VioohSettings& settings_;
  const VioohEnvironment& env_;
  QNetworkAccessManager& network_;
  bool canceled_ = false;
  VioohPendingPops pending_;
  std::optional<PlaybackTimers::Id> retryTimer_;
  std::chrono::milliseconds retryDelay_;
  bool retrying_ = false;
};

}  // namespace oblanto
