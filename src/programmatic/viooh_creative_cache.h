#pragma once

#include <QObject>
#include <QUrl>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "programmatic/model/viooh_messages.h"
#include "programmatic/viooh_environment.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace oblanto {

// The VIOOH client's manifest and its creatives on the disk: it fetches the manifest of the day's
// creatives once, stores them one at a time under the VIOOH folder (a temporary file renamed into
// place, at most maxCreativeBytes a creative, never leaving less than keepFreeBytes free), then
// removes the stored files the manifest no longer lists. A stored file is fetched again when it no
// longer matches the record's checksum or time. Every download and clean-up runs on one serial job
// queue. Main thread.
class VioohCreativeCache final : public QObject {
  Q_OBJECT

 public:
  // `env` and `network` outlive the cache.
  VioohCreativeCache(const VioohEnvironment& env, QNetworkAccessManager& network);

  // Fetches the manifest at the rendered `manifestTemplate`, stores its creatives and cleans up.
  void refresh(const std::optional<std::string>& manifestTemplate);
  // No job starts any more, a running download may end; `done` runs once the jobs queued before
  // have ended.
  void cancel(std::function<void()> done);
  bool canceled() const { return canceled_; }

  // Stores the creative at `remote` unless it is stored and matches its record.
  void cache(const QUrl& remote, std::shared_ptr<VioohCreativesAttributes> record);
  // The stored file of `remote`; none after queueing its storing when it is not stored.
  std::optional<std::filesystem::path> cachedFile(const QUrl& remote,
                                                  const std::shared_ptr<VioohCreativesAttributes>& record);

  // The manifest read last; none before. Bid matching adds the records a bid brings.
  const std::optional<VioohCreativesResponse>& creatives() const { return creatives_; }
  std::optional<VioohCreativesResponse>& creatives() { return creatives_; }
  const std::optional<std::vector<std::filesystem::path>>& todaysLocalFiles() const { return todaysLocalFiles_; }
  // The refresh has run to its end (manifest, downloads of the manifest's files, clean-up).
  bool refreshed() const { return refreshed_; }
  // Jobs queued or running.
  std::size_t pendingJobs() const { return jobs_.size() + (jobRunning_ ? 1 : 0); }

  // The kind of a creative by a file name's extension, and by the extension of a URL's path.
  static MediaTypeEnum mediaTypeForExtension(const std::string& extension);
  static MediaTypeEnum mediaTypeByName(const QUrl& remote);
  // A regular file, not a link.
  static bool isStoredFile(const std::filesystem::path& file);

 signals:
  // A creative was stored, or the refresh came to its end.
  void creativeStored(const QString& path);
  void refreshFinished();

 private:
  using Job = std::function<void(std::function<void()> finished)>;

  void requestTodaysCreatives(std::function<void()> then);
  void manifestAnswered(QNetworkReply* reply);
  void queue(Job job);
  void runNextJob();
  void download(const QUrl& remote, const std::filesystem::path& target,
                std::shared_ptr<VioohCreativesAttributes> record, bool secondTry, std::function<void()> finished);
  void cleanUp();

  const VioohEnvironment& env_;
  QNetworkAccessManager& network_;
  std::optional<VioohCreativesResponse> creatives_;
  std::optional<std::vector<std::filesystem::path>> todaysLocalFiles_;
  std::optional<QUrl> vioohUrl_;
  bool canceled_ = false;
  bool refreshed_ = false;
  std::deque<Job> jobs_;
  bool jobRunning_ = false;
};

}  // namespace oblanto
