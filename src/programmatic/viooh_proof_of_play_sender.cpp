/*
 * Posts one proof of play for each play and keeps those that failed in a queue on the disk. A new
 * proof goes from proofOfPlay to sendProofOfPlay, whose answer handler either finishes it or hands
 * it to keepProofOfPlay. Kept ones take the same way again from sendQueuedProofsOfPlay, one at a
 * time from the front. With a folder, the file is the queue and pending_ is a copy read again
 * before changes; without one, pending_ is all there is. retryTimer_ and retrying_ see to it that
 * one pause or one resend is under way, not several.
 */
#include "programmatic/viooh_proof_of_play_sender.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>

#include "base/atomic_file.h"
#include "base/logging/cloud_log.h"
#include "base/logging/own_file.h"
#include "programmatic/viooh_local_file.h"
#include "programmatic/viooh_url_template.h"

namespace oblanto {
namespace {

void logProof(const std::string& text) { DDLogCloud(text, LogLevel::notice); }

std::string proofUrlText(const QUrl& url) { return url.toString().toStdString(); }

// The kept proofs of play at their most number are far smaller.
std::string readWholeFile(const std::filesystem::path& file) {
  // No content from readOwnFile becomes an empty text, which sendKept takes as nothing kept.
  return readOwnFile(file, 16 * 1024 * 1024).value_or("");
}

}  // namespace

VioohProofOfPlaySender::VioohProofOfPlaySender(const VioohSettings& settings, const VioohEnvironment& env,
                                               QNetworkAccessManager& network)
    : settings_(settings), env_(env), network_(network), retryDelay_(env.firstRetry) {}

VioohProofOfPlaySender::~VioohProofOfPlaySender() {
  if (retryTimer_ && env_.timers) env_.timers->cancel(*retryTimer_);
}

void VioohProofOfPlaySender::sendKept() {
  // Without the key they stay on the disk for a client that has it.
  if (!settings_.missingForProofsOfPlay().empty()) return;
  // Proofs of play kept by an earlier client, or before a restart, go out first.
  const auto file = pendingFile();
  if (const std::string kept = file ? readWholeFile(*file) : std::string(); !kept.empty()) {
    std::size_t skipped = 0;
    pending_ = VioohPendingPops::fromJson(kept, &skipped);
    if (skipped > 0) logProof("VIOOH: " + std::to_string(skipped) + " kept proofs of play could not be read");
    if (!pending_.empty()) {
      QPointer<VioohProofOfPlaySender> self(this);
      // The id is held in retryTimer_ like that of a pause, so cancel() and the destructor can
      // withdraw this first send too.
      retryTimer_ = env_.timers->post([self] {
        if (!self) return;
        self->retryTimer_.reset();
        self->sendQueuedProofsOfPlay();
      });
    }
  }
}

// A request already posted is not aborted. Its answer is still handled, and a failed proof is
// still written to the file, but no new try starts.
void VioohProofOfPlaySender::cancel() {
  canceled_ = true;
  if (retryTimer_) env_.timers->cancel(*retryTimer_);
  retryTimer_.reset();
}

std::optional<std::filesystem::path> VioohProofOfPlaySender::pendingFile() const {
  if (!env_.directory) return std::nullopt;
  return *env_.directory / kVioohPendingPopsFile;
}

void VioohProofOfPlaySender::proofOfPlay(const VioohBiddingResponse& bid, TimePoint shownAt,
                                         std::int64_t durationMillis, const nlohmann::json& data) {
  // Checked before anything else because the body below dereferences assetId, which is sure to be
  // set once nothing is missing.
  if (const std::string missing = settings_.missingForProofsOfPlay(); !missing.empty()) {
    logProof("Viooh proof of play not sent because the settings lack " + missing);
    return;
  }
  std::optional<QUrl> target;
  std::string refusal;
  if (settings_.proofOfPlayURL) target = renderVioohURL(*settings_.proofOfPlayURL, data, &refusal);
  if (!target) {
    logProof("could not create proof of play url form: " + settings_.proofOfPlayURL.value_or("") +
             (refusal.empty() ? "" : " (" + refusal + ")"));
    return;
  }
  VioohPendingPop pop;
  // The rendered URL is kept with the proof, so a retry goes to the address made from this play's
  // data and needs no template.
  pop.url = proofUrlText(*target);
  const TimeZone zone = env_.timeZone ? env_.timeZone() : TimeZone::current();
  // The offset is the one in force when the play was shown, not now, which matters around a change
  // to or from daylight saving time.
  pop.body.timestamp = internetDateTimeMillis(shownAt, zone.offsetAt(shownAt));
  pop.body.asset_uuid = *settings_.assetId;
  pop.body.digital_player_uuid = *settings_.assetId;
  pop.body.creative_uuid = bid.id.value_or("Missing ID");
  pop.body.duration_millis = durationMillis;
  pop.body.campaign_ref = bid.dealId.value_or("Missing ID");
  pop.body.play_id = bid.transactionID.value_or("Missing ID");
  // Set once, before the first try; a retry posts the kept entry and does not renew it.
  pop.keptAt = env_.timers->now();
  sendProofOfPlay(std::move(pop), false);
}

void VioohProofOfPlaySender::sendProofOfPlay(VioohPendingPop pop, bool fromQueue) {
  const QUrl target(QString::fromStdString(pop.url));
  QNetworkRequest request(target);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  // The key is read from the settings at each send, as the kept entry does not hold it.
  request.setRawHeader("X-VIOOH-API-KEY", QByteArray::fromStdString(settings_.proofOfPlayApiKey.value_or("")));
  request.setTransferTimeout(static_cast<int>(env_.proofOfPlayTimeout.count()));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = network_.post(request, QByteArray::fromStdString(vioohProofOfPlayJson(pop.body)));
  // Bounds how much of an answer readAll() below can bring into memory.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > 1024 * 1024) reply->abort();
  });
  QPointer<VioohProofOfPlaySender> self(this);
  connect(reply, &QNetworkReply::finished, this, [self, reply, pop = std::move(pop), fromQueue]() mutable {
    reply->deleteLater();
    if (!self) return;
    const std::string url = pop.url;
    // The attribute is unset when no HTTP answer came, and toInt() then gives 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Kept for a later try: no answer, or the exchange failed.
    const bool keep = status == 0 || status >= 500;
    // None of the branches below changes `keep`: a 4xx, a redirect or a body without "OK" is
    // logged and not tried again, so a refused proof cannot block the front of the queue.
    if (status == 0) {
      logProof("proof of play to url: " + url + " failed with error: " + reply->errorString().toStdString());
    } else if (status == 204) {
      logProof("proof of play responded with 204, should send an OK");
    } else if (status != 200 && status != 202) {
      logProof("proof Of Play for Viooh url: " + url + " with statuscode " + std::to_string(status));
    } else {
      const QByteArray body = reply->readAll();
      std::string failure;
      auto answer = readVioohProofOfPlayResponse(
          std::string_view(body.constData(), static_cast<std::size_t>(body.size())), &failure);
      if (!answer) {
        logProof("proof of play to url: " + url + " was answered with a body that does not read: " + failure);
      } else if (answer->status != "OK") {
        logProof("proof of play was answered with " + answer->status.value_or("unknown") +
                 " with message: " + answer->message.value_or("none"));
      }
    }
    if (fromQueue) {
      self->retrying_ = false;
      if (keep) {
        // With the default bounds the pauses run 30 s, 60 s, 120 s and so on to 960 s, then stay
        // at 1800 s, since 1920 s would pass the last one.
        self->retryDelay_ = std::min(self->retryDelay_ * 2, self->env_.lastRetry);
      } else {
        // Answered: it leaves the queue, and the next one goes at once. Without a folder the
        // queue is the one in memory.
        if (const auto file = self->pendingFile()) self->pending_ = VioohPendingPops::fromJson(readWholeFile(*file));
        auto& entries = self->pending_;
        VioohPendingPops rest;
        bool removed = false;
        for (const auto& e : entries.entries()) {
          // Only the first equal entry goes: of A, A, B with A answered, A and B stay. If the
          // entry has left the file meanwhile, nothing is removed.
          if (!removed && e == pop) {
            removed = true;
            continue;
          }
          rest.add(e);
        }
        self->pending_ = std::move(rest);
        self->storePending();
        self->retryDelay_ = self->env_.firstRetry;
        // The exchange answers again: the next kept one goes at once.
        if (!self->pending_.empty() && !self->canceled_) {
          QPointer<VioohProofOfPlaySender> again(self);
          // This id is not stored, so cancel() cannot withdraw the call; sendQueuedProofsOfPlay
          // checks canceled_ itself.
          self->env_.timers->post([again] {
            if (again) again->sendQueuedProofsOfPlay();
          });
          emit self->proofOfPlayDone();
          return;
        }
      }
      // Reached after a failed resend, or when the queue is empty or the sender canceled; in the
      // last two cases the call returns without a timer.
      self->scheduleQueuedProofsOfPlay();
    } else if (keep) {
      self->keepProofOfPlay(std::move(pop));
    } else if (!self->pending_.empty() && !self->retrying_) {
      // The exchange answers again: what was kept goes now.
      self->retryDelay_ = self->env_.firstRetry;
      // The waiting pause has to go first: while retryTimer_ is set, scheduleQueuedProofsOfPlay
      // starts no other, and a failure of this try would get no pause of its own.
      if (self->retryTimer_) self->env_.timers->cancel(*self->retryTimer_);
      self->retryTimer_.reset();
      self->sendQueuedProofsOfPlay();
    }
    emit self->proofOfPlayDone();
  });
}

void VioohProofOfPlaySender::storePending() {
  auto file = pendingFile();
  if (!file) return;
  std::error_code ec;
  // The error code is not looked at; a folder that could not be made shows up as the failed write
  // below.
  std::filesystem::create_directories(file->parent_path(), ec);
  if (auto failure = writeFileAtomically(*file, pending_.toJson()))
    logProof("VIOOH: the kept proofs of play could not be written: " + failure->reason);
}

void VioohProofOfPlaySender::keepProofOfPlay(VioohPendingPop pop) {
  // The file is the queue: another client (an earlier one ending) may have written it meanwhile.
  if (auto file = pendingFile()) pending_ = VioohPendingPops::fromJson(readWholeFile(*file));
  // Expired entries go before the new one is added, so they do not count towards the limit and
  // push out a proof that is still of use.
  pending_.dropExpired(env_.timers->now());
  if (pending_.add(std::move(pop)) > 0)
    logProof("VIOOH: more than " + std::to_string(VioohPendingPops::kMaxEntries) +
             " proofs of play are kept; the oldest is dropped");
  storePending();
  logProof("VIOOH: the proof of play is kept and sent again later (" + std::to_string(pending_.size()) + " kept)");
  // After cancel() the proof stays in the file for a later sendKept(). During a resend no timer is
  // needed, as that resend's answer goes on with the queue.
  if (!canceled_ && !retryTimer_ && !retrying_) scheduleQueuedProofsOfPlay();
}

void VioohProofOfPlaySender::scheduleQueuedProofsOfPlay() {
  if (canceled_ || pending_.empty() || retryTimer_) return;
  QPointer<VioohProofOfPlaySender> self(this);
  retryTimer_ = env_.timers->start(retryDelay_, [self] {
    if (!self) return;
    self->retryTimer_.reset();
    self->sendQueuedProofsOfPlay();
  });
}

// retrying_ stays set from here until the resend's answer, so a timer or a new play's answer in
// between cannot post the same front entry twice.
void VioohProofOfPlaySender::sendQueuedProofsOfPlay() {
  if (canceled_ || retrying_) return;
  if (auto file = pendingFile()) pending_ = VioohPendingPops::fromJson(readWholeFile(*file));
  if (const std::size_t expired = pending_.dropExpired(env_.timers->now()); expired > 0) {
    logProof("VIOOH: " + std::to_string(expired) + " kept proofs of play are older than a day and are dropped");
    // Written back at once, or the next read of the file would bring the expired entries back.
    storePending();
  }
  if (pending_.empty()) return;
  retrying_ = true;
  // Passes a copy; the entry itself stays in the queue until it is answered, so a restart in
  // between sends it again instead of losing it.
  sendProofOfPlay(pending_.entries().front(), true);
}

}  // namespace oblanto
