#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "groups/model/world_sync_document.h"

class QNetworkReply;

namespace oblanto {

// Reads the master's world-sync document for a slave: one GET at a time of
// <readBase>player/<identifier>/worldSync.json, no cache, TLS checks on, redirects only within
// the same origin, at most kMaxWorldSyncDocumentBytes. Main thread.
class WorldSyncReader final : public QObject {
  Q_OBJECT

 public:
  // The managed configuration's "worldSync.readBase": https only, unless
  // "worldSync.allowPlainHttp" is true (tests). None, with one log line, when it is missing or
  // unusable: world sync is then off.
  static std::optional<QUrl> configuredBase();

  WorldSyncReader(QUrl base, const SyncGroupKey* key, std::function<void(WorldSyncDocument)> apply);
  ~WorldSyncReader() override;

  // `segment` is the identifier as one path segment (worldSyncPathSegment). A poll while the
  // previous request runs is skipped and counted.
  void poll(const std::string& segment);
  int finished() const { return finished_; }
  int skipped() const { return skipped_; }

 private:
  void done(QNetworkReply* reply, const QUrl& url);
  void logOnce(const std::string& reason, const std::string& line);

  QUrl base_;
  const SyncGroupKey* key_;
  std::function<void(WorldSyncDocument)> apply_;
  QNetworkAccessManager network_;
  QPointer<QNetworkReply> running_;
  int finished_ = 0;
  int skipped_ = 0;
  std::map<std::string, std::chrono::steady_clock::time_point> lastLog_;
};

}  // namespace oblanto
