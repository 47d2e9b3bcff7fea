#pragma once

#include <QObject>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/model/clock.h"
#include "programmatic/model/viooh_messages.h"
#include "programmatic/model/viooh_pending_pops.h"
#include "programmatic/viooh_bidder.h"
#include "programmatic/viooh_creative_cache.h"
#include "programmatic/viooh_environment.h"
#include "programmatic/viooh_proof_of_play_sender.h"
#include "programmatic/viooh_settings.h"

class QNetworkAccessManager;

namespace oblanto {

class PlayControl;

// The player's client of the VIOOH exchange, one per settings load, owned by the playback
// controller: its creative cache (the manifest fetched once, the creatives stored and cleaned up),
// its bids and its proofs of play, over one network access. Its settings' keys are never logged,
// nor is any request header. Main thread: every state change happens there, the network calls are
// asynchronous.
class VioohApp final : public QObject {
  Q_OBJECT

 public:
  using Environment = VioohEnvironment;

  VioohApp(VioohSettings settings, Environment env, QObject* parent = nullptr);
  ~VioohApp() override;

  // The client of a controller (its main controller's); none until the advertising settings made one.
  static std::shared_ptr<VioohApp> of(PlayControl& control);
  static void set(PlayControl& control, std::shared_ptr<VioohApp> app);

  // Bids and proofs of play can go: the settings hold the asset id and both keys. The manifest is
  // fetched either way.
  bool enabled() const { return settings_.enabled(); }
  const VioohSettings& settings() const { return settings_; }

  // Stops further work: no job starts any more, a running download may end. `done` runs once
  // the running job has ended.
  void cancel(std::function<void()> done);
  bool canceled() const { return cache_->canceled(); }

  // One bid: to `url` when given, else to the rendered bidding template. `done` gets the answer,
  // none when there is none (each reason logged), on the main thread.
  void bid(const std::optional<QUrl>& url, std::int64_t playDurationMillis, const nlohmann::json& data,
           std::function<void(std::optional<VioohBiddingResponse>)> done) {
    bidder_->bid(url, playDurationMillis, data, std::move(done));
  }
  // What a bid answer plays; queues the storing of a creative not stored yet.
  VioohCreative creative(const VioohBiddingResponse& bid) { return bidder_->creative(bid); }
  // Proves a play that came on screen at `shownAt` and was shown `durationMillis`.
  void proofOfPlay(const VioohBiddingResponse& bid, TimePoint shownAt, std::int64_t durationMillis,
                   const nlohmann::json& data) {
    proofs_->proofOfPlay(bid, shownAt, durationMillis, data);
  }

  // The manifest read last; none before.
  const std::optional<VioohCreativesResponse>& creatives() const { return cache_->creatives(); }
  const std::optional<std::vector<std::filesystem::path>>& todaysLocalFiles() const {
    return cache_->todaysLocalFiles();
  }
  const std::optional<std::filesystem::path>& directory() const { return env_.directory; }
  // The refresh has run to its end (manifest, downloads of the manifest's files, clean-up).
  bool refreshed() const { return cache_->refreshed(); }
  // Jobs queued or running.
  std::size_t pendingJobs() const { return cache_->pendingJobs(); }
  const VioohPendingPops& pendingProofsOfPlay() const { return proofs_->pending(); }

 signals:
  // A creative was stored, or the refresh came to its end.
  void creativeStored(const QString& path);
  void refreshFinished();
  // A proof of play got its answer, or was given up or kept.
  void proofOfPlayDone();

 private:
  VioohSettings settings_;
  Environment env_;
  QNetworkAccessManager* network_;
  // Made after the settings, the environment and the network they use, and gone before them.
  std::unique_ptr<VioohCreativeCache> cache_;
  std::unique_ptr<VioohBidder> bidder_;
  std::unique_ptr<VioohProofOfPlaySender> proofs_;
};

}  // namespace oblanto
