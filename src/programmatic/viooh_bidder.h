#pragma once

#include <QObject>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "programmatic/model/viooh_messages.h"
#include "programmatic/viooh_environment.h"
#include "programmatic/viooh_settings.h"

class QNetworkAccessManager;

namespace oblanto {

class VioohCreativeCache;

// What a bid answer plays: the URL (the stored file when `local`), and the creative's record.
struct VioohCreative {
  std::optional<QUrl> url;
  std::shared_ptr<VioohCreativesAttributes> record;
  bool local = false;
};

// The VIOOH client's bids: one POST a play with the bidding key ("x-adclient-auth"), sent to the
// bidding host only (redirects are not followed), and the match of a bid answer to a stored
// creative of the manifest, or to its remote URL while it is stored for later plays. Main thread.
class VioohBidder final : public QObject {
  Q_OBJECT

 public:
  // `settings`, `env`, `network` and `cache` outlive the bidder.
  VioohBidder(const VioohSettings& settings, const VioohEnvironment& env, QNetworkAccessManager& network,
              VioohCreativeCache& cache);

  // One bid: to `url` when given, else to the rendered bidding template. `done` gets the answer,
  // none when there is none (each reason logged), on the main thread.
  void bid(const std::optional<QUrl>& url, std::int64_t playDurationMillis, const nlohmann::json& data,
           std::function<void(std::optional<VioohBiddingResponse>)> done);
  // What a bid answer plays; queues the storing of a creative not stored yet.
  VioohCreative creative(const VioohBiddingResponse& bid);

 private:
  VioohCreative knownCreative(const VioohBiddingResponse& bid, const std::shared_ptr<VioohCreativesAttributes>& record);
  VioohCreative makeCreative(const VioohBiddingResponse& bid);
  VioohCreative playableURL(const QUrl& remote, const std::shared_ptr<VioohCreativesAttributes>& record,
                            const VioohBiddingResponse& bid);

  const VioohSettings& settings_;
  const VioohEnvironment& env_;
  QNetworkAccessManager& network_;
  VioohCreativeCache& cache_;
};

}  // namespace oblanto
