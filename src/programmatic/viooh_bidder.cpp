/*
 * Sends bids to the exchange and turns an answer into something to play. A bid is a JSON POST
 * whose parsed answer, or none, reaches the caller's callback. For an answer, the bidder looks up
 * the bid's id in the manifest records held by the cache, makes a record when there is none, and
 * picks the stored file or else the web address. New records are written back into that manifest,
 * so a later bid with the same id finds them.
 */
#include "programmatic/viooh_bidder.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>

#include "base/logging/cloud_log.h"
#include "core/network_access_rule.h"
#include "programmatic/viooh_creative_cache.h"
#include "programmatic/viooh_url_template.h"

namespace oblanto {
namespace {

void logBid(const std::string& text) { DDLogCloud(text, LogLevel::notice); }

std::string bidUrlText(const QUrl& url) { return url.toString().toStdString(); }

void logLocationError(const VioohBiddingResponse& bid) {
  logBid("VIOOH bidding response with id: " + bid.id.value_or("unknown") +
         " had error in location: " + bid.fileLocation.value_or("unknown"));
}

// A bid's creative location: an http or https address on the web, else none.
std::optional<QUrl> locationOf(const VioohBiddingResponse& bid) {
  if (!bid.fileLocation) return std::nullopt;
  const QUrl url = addressFromText(QString::fromStdString(*bid.fileLocation));
  if (!isWebAddress(url)) return std::nullopt;
  return url;
}

}  // namespace

VioohBidder::VioohBidder(const VioohSettings& settings, const VioohEnvironment& env, QNetworkAccessManager& network,
                         VioohCreativeCache& cache)
    : settings_(settings), env_(env), network_(network), cache_(cache) {}

// A refusal before sending calls done at once, inside this call; otherwise done runs later from
// the reply's finished signal. That connection is bound to this object, so done does not run if
// the bidder is destroyed first.
void VioohBidder::bid(const std::optional<QUrl>& url, std::int64_t playDurationMillis, const nlohmann::json& data,
                      std::function<void(std::optional<VioohBiddingResponse>)> done) {
  // The exchange answers no bid without them: none is sent.
  if (const std::string missing = settings_.missingForBids(); !missing.empty()) {
    logBid("Viooh bid on ad failed because the settings lack " + missing);
    done(std::nullopt);
    return;
  }
  // A given address wins over the template. Without one, a missing template and a refused one both
  // end in the same log line and an empty answer.
  std::optional<QUrl> target = url;
  if (!target) {
    std::string refusal;
    if (settings_.biddingUrl) target = renderVioohURL(*settings_.biddingUrl, data, &refusal);
    if (!target) {
      logBid("Viooh bid on ad failed because url is invalid; " + settings_.biddingUrl.value_or("") +
             (refusal.empty() ? "" : " (" + refusal + ")"));
      done(std::nullopt);
      return;
    }
  }
  VioohBiddingBody body;
  // Dereferencing the asset id here and the bidding key below relies on the missingForBids check
  // at the top.
  body.asset_uuid = *settings_.assetId;
  // Fractional seconds since the clock's epoch, so 1500 ms becomes 1.5. The time comes from the
  // environment's timers, which keeps it on the same clock as they are.
  const double seconds = std::chrono::duration<double>(env_.timers->now().time_since_epoch()).count();
  body.playId = vioohPlayId(*settings_.assetId, seconds);
  body.playDurationMillis = playDurationMillis;
  body.market = settings_.market;
  QNetworkRequest request(*target);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setRawHeader("x-adclient-auth", QByteArray::fromStdString(*settings_.biddingApiKey));
  // Qt reads this number as milliseconds.
  request.setTransferTimeout(static_cast<int>(env_.bidTimeout.count()));
  // The key goes to the bidding host only: redirects are not followed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = network_.post(request, QByteArray::fromStdString(vioohBiddingBodyJson(body)));
  // Caps the answer at 1 MiB: 1048576 bytes still pass, one more aborts. Aborting also emits
  // finished, so the handler below still runs and the caller gets its callback.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > 1024 * 1024) reply->abort();
  });
  const std::string targetText = bidUrlText(*target);
  connect(reply, &QNetworkReply::finished, this, [reply, targetText, done = std::move(done)] {
    // The reply is deleted only once control is back in the event loop, so it can still be read in
    // this handler.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No status code means no HTTP answer arrived at all, for example when the connection failed.
    if (status == 0) {
      logBid("Bidding for Viooh url: " + targetText + " failed with error: " + reply->errorString().toStdString());
      done(std::nullopt);
      return;
    }
    // A redirect ends here too, since it is not followed: a 302 counts as no bid.
    if (status != 200) {
      logBid("Bidding for Viooh url: " + targetText + " with statuscode " + std::to_string(status));
      done(std::nullopt);
      return;
    }
    const QByteArray answer = reply->readAll();
    std::string failure;
    auto bid = readVioohBiddingResponse(std::string_view(answer.constData(), static_cast<std::size_t>(answer.size())),
                                        &failure);
    if (!bid) {
      logBid("Bidding for Viooh url: " + targetText + " failed with error: " + failure);
      done(std::nullopt);
      return;
    }
    done(std::move(bid));
  });
}

// The manifest is taken by reference, so the changes below reach the cache's own copy. With a
// manifest loaded, the first usable bid for an id goes through makeCreative and leaves a record;
// the next one with that id finds it and goes through knownCreative.
VioohCreative VioohBidder::creative(const VioohBiddingResponse& bid) {
  auto& creatives = cache_.creatives();
  if (!bid.id) {
    logBid("VIOOH MISSING bidding id");
    return {};
  }
  if (creatives && creatives->attributes && !creatives->attributes->empty()) {
    auto it = creatives->attributes->find(*bid.id);
    if (it != creatives->attributes->end()) return knownCreative(bid, it->second);
  }
  VioohCreative made = makeCreative(bid);
  if (creatives && creatives->attributes) {
    if (made.record) (*creatives->attributes)[*bid.id] = made.record;
    else creatives->attributes->erase(*bid.id);
  }
  return made;
}

VioohCreative VioohBidder::knownCreative(const VioohBiddingResponse& bid,
                                         const std::shared_ptr<VioohCreativesAttributes>& record) {
  // A file still on disk plays without looking at the bid's location. If the file is gone, it is
  // queued again and the web address plays meanwhile; that needs a valid location, or the result
  // is empty.
  if (record->localPath) {
    if (VioohCreativeCache::isStoredFile(*record->localPath))
      return {QUrl::fromLocalFile(QString::fromStdString(record->localPath->string())), record, true};
    if (auto url = locationOf(bid)) {
      cache_.cache(*url, record);
      return {*url, record, false};
    }
    logLocationError(bid);
    return {};
  }
  if (auto url = locationOf(bid)) return playableURL(*url, record, bid);
  logLocationError(bid);
  return {};
}

// Builds the record from the bid alone, for an id the manifest does not list. Without a usable
// location the result carries no record.
VioohCreative VioohBidder::makeCreative(const VioohBiddingResponse& bid) {
  auto record = std::make_shared<VioohCreativesAttributes>();
  record->path = bid.fileLocation;
  record->id = bid.id;
  record->isDir = false;
  if (auto url = locationOf(bid)) return playableURL(*url, record, bid);
  logLocationError(bid);
  return {};
}

VioohCreative VioohBidder::playableURL(const QUrl& remote, const std::shared_ptr<VioohCreativesAttributes>& record,
                                       const VioohBiddingResponse& bid) {
  VioohCreative result{remote, record, false};
  // The stored file when there is one; otherwise its storing is queued now and the creative
  // plays from the exchange this time.
  if (auto local = cache_.cachedFile(remote, record)) {
    record->localPath = *local;
    // The type is guessed from the remote name only when the record has none, so a type it already
    // carries is kept.
    if (record->type == MediaTypeEnum::NONE) record->type = VioohCreativeCache::mediaTypeByName(remote);
    result = {QUrl::fromLocalFile(QString::fromStdString(local->string())), record, true};
  }
  auto& creatives = cache_.creatives();
  // Both callers' records are filed here under the bid's id, whether the file is stored yet or
  // not.
  if (creatives && creatives->attributes && bid.id) (*creatives->attributes)[*bid.id] = record;
  return result;
}

}  // namespace oblanto
