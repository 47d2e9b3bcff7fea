#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/model/clock.h"
#include "base/model/time_zone.h"
#include "playback/playback_timers.h"
#include "programmatic/model/viooh_messages.h"
#include "programmatic/model/viooh_pending_pops.h"
#include "programmatic/viooh_settings.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace oblanto {

class PlayControl;

// What a bid answer plays: the URL (the stored file when `local`), and the creative's record.
struct VioohCreative {
  std::optional<QUrl> url;
  std::shared_ptr<VioohCreativesAttributes> record;
  bool local = false;
};

// The player's client of the VIOOH exchange, one per settings load, owned by the playback
// controller. When made it fetches the manifest of the day's creatives once, stores them one at a
// time under the VIOOH folder (a temporary file renamed into place, at most 512 MiB a creative,
// never leaving less than 1 GiB free), then removes the stored files the manifest no longer
// lists. Each play bids (POST, "x-adclient-auth"), matches the answer to a stored creative, and
// proves the play (POST, "X-VIOOH-API-KEY"); proofs of play that fail on the network or with a 5xx
// are kept in "pending-pops.json" and sent again with a backoff. Its settings' keys are never
// logged, nor is any request header. Main thread: every state change happens there, the network
// calls are asynchronous.
class VioohApp final : public QObject {
  Q_OBJECT

 public:
  struct Environment {
    PlaybackTimers* timers = nullptr;
    // The VIOOH folder; "viooh" in the folder "external" of the application-support folder by default.
    std::optional<std::filesystem::path> directory;
    // The template data of the manifest URL: the controller's.
    std::function<nlohmann::json()> templateData;
    std::function<TimeZone()> timeZone;
    std::chrono::milliseconds manifestTimeout{60000};
    std::chrono::milliseconds downloadTimeout{60000};
    std::chrono::milliseconds bidTimeout{60000};
    std::chrono::milliseconds proofOfPlayTimeout{10000};
    qint64 maxCreativeBytes = qint64(512) * 1024 * 1024;
    qint64 keepFreeBytes = qint64(1024) * 1024 * 1024;
    qint64 maxManifestBytes = qint64(16) * 1024 * 1024;
    // The retry of kept proofs of play: doubling from the first to the last pause.
    std::chrono::milliseconds firstRetry{30000};
    std::chrono::milliseconds lastRetry{30 * 60 * 1000};
  };

  VioohApp(VioohSettings settings, Environment env, QObject* parent = nullptr);
  ~VioohApp() override;

  // The client of a controller (its main controller's); none until the advertising settings made one.
  static std::shared_ptr<VioohApp> of(PlayControl& control);
  static void set(PlayControl& control, std::shared_ptr<VioohApp> app);

  // Off without an asset id, both keys and a bidding host: then it neither fetches nor bids.
  bool enabled() const { return settings_.enabled(); }
  const VioohSettings& settings() const { return settings_; }

  // Stops further work: no job starts any more, a running download may end. `done` runs once
  // the running job has ended.
  void cancel(std::function<void()> done);
  bool canceled() const { return canceled_; }
  bool doneWithCancel() const { return doneWithCancel_; }

  // One bid: to `url` when given, else to the rendered bidding template. `done` gets the answer,
  // none when there is none (each reason logged), on the main thread.
  void bid(const std::optional<QUrl>& url, std::int64_t playDurationMillis, const nlohmann::json& data,
           std::function<void(std::optional<VioohBiddingResponse>)> done);
  // What a bid answer plays; queues the storing of a creative not stored yet.
  VioohCreative creative(const VioohBiddingResponse& bid);
  // Proves a play that came on screen at `shownAt` and was shown `durationMillis`.
  void proofOfPlay(const VioohBiddingResponse& bid, TimePoint shownAt, std::int64_t durationMillis,
                   const nlohmann::json& data);

  // The manifest read last; none before.
  const std::optional<VioohCreativesResponse>& creatives() const { return creatives_; }
  const std::optional<std::vector<std::filesystem::path>>& todaysLocalFiles() const { return todaysLocalFiles_; }
  const std::optional<std::filesystem::path>& directory() const { return env_.directory; }
  // The refresh has run to its end (manifest, downloads of the manifest's files, clean-up).
  bool refreshed() const { return refreshed_; }
  // Jobs queued or running.
  std::size_t pendingJobs() const { return jobs_.size() + (jobRunning_ ? 1 : 0); }
  const VioohPendingPops& pendingProofsOfPlay() const { return pending_; }

  // The kind of a creative by a file name's extension.
  static MediaTypeEnum mediaTypeForExtension(const std::string& extension);

 signals:
  // A creative was stored, or the refresh came to its end.
  void creativeStored(const QString& path);
  void refreshFinished();
  // A proof of play got its answer, or was given up or kept.
  void proofOfPlayDone();

 private:
  using Job = std::function<void(std::function<void()> finished)>;

  void refresh();
  void requestTodaysCreatives(std::function<void()> then);
  void manifestAnswered(QNetworkReply* reply);
  void queue(Job job);
  void runNextJob();
  // Stores the creative at `remote` unless it is stored and matches its record.
  void cache(const QUrl& remote, std::shared_ptr<VioohCreativesAttributes> record);
  void download(const QUrl& remote, const std::filesystem::path& target,
                std::shared_ptr<VioohCreativesAttributes> record, bool secondTry, std::function<void()> finished);
  std::optional<std::filesystem::path> cachedFile(const QUrl& remote,
                                                  const std::shared_ptr<VioohCreativesAttributes>& record);
  void cleanUp();
  VioohCreative knownCreative(const VioohBiddingResponse& bid, const std::shared_ptr<VioohCreativesAttributes>& record);
  VioohCreative makeCreative(const VioohBiddingResponse& bid);
  VioohCreative playableURL(const QUrl& remote, const std::shared_ptr<VioohCreativesAttributes>& record,
                            const VioohBiddingResponse& bid);
  void sendProofOfPlay(VioohPendingPop pop, bool fromQueue);
  void keepProofOfPlay(VioohPendingPop pop);
  void scheduleQueuedProofsOfPlay();
  void sendQueuedProofsOfPlay();
  void storePending();
  std::optional<std::filesystem::path> pendingFile() const;

  VioohSettings settings_;
  Environment env_;
  QNetworkAccessManager* network_;
  std::optional<VioohCreativesResponse> creatives_;
  std::optional<std::vector<std::filesystem::path>> todaysLocalFiles_;
  std::optional<QUrl> vioohUrl_;
  bool canceled_ = false;
  bool doneWithCancel_ = false;
  bool refreshed_ = false;
  std::deque<Job> jobs_;
  bool jobRunning_ = false;
  VioohPendingPops pending_;
  std::optional<PlaybackTimers::Id> retryTimer_;
  std::chrono::milliseconds retryDelay_;
  bool retrying_ = false;
};

}  // namespace oblanto
