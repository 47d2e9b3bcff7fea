#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ads/app_request.h"
#include "ads/app_request_builder.h"
#include "ads/model/remote_playlist.h"
#include "components/model/advertising_app_source.h"

namespace oblanto {

class NetworkThread;

// The states of an app, by their wire numbers.
enum class AppStatus : int { unknown = 1, ready = 2, loading = 3, initializing = 4 };

// The settings of one app (a member of the setting "advertising"): its query, addresses and
// credentials. The password is kept here and in the settings file only: it is never logged.
struct AdvertisingAppSettings {
  std::string parser;       // "schema": the JSON query that reshapes the answer
  std::string playlistURL;  // "playlistUrl", a template
  std::string finishURL;    // "mediaDoneUrl", a template; empty when none
  std::optional<std::string> login;
  std::optional<std::string> password;
  bool useProxy = true;  // "useWebproxy"

  // From a settings value; a value that is not an object counts as an empty one.
  static AdvertisingAppSettings read(const nlohmann::json& value);
};

// The progress counters of a content update's server task (counts of items, not bytes).
struct AppTaskProgress {
  std::optional<std::int64_t> bytesTotal;
  std::optional<std::int64_t> bytesContentgroupTotal;
  std::optional<std::int64_t> bytesDownloaded;
  std::optional<std::int64_t> percent;
};

// The server task that drives a content update, as the app keeps it.
struct AppContentTask {
  std::string uuid;
  nlohmann::json definition = nlohmann::json::object();
  AppTaskProgress progress;
};

// Where the reports of a content update go: the task, its message and its state (0 open, 1 done,
// 2 failed). Called on the app's worker.
using AppTaskReporter = std::function<void(const AppContentTask& task, const std::string& message, int taskdone)>;

// What an app needs of the player.
struct AdvertisingAppEnvironment {
  // The folder "external" of the player's own folder, made when missing; none when it cannot be.
  std::function<std::optional<std::filesystem::path>()> externalFolder;
  // The player's template values; called on the app's worker.
  std::function<nlohmann::json()> templateValues;
  // The player's signature of the bytes (RSA, SHA-512), none without a key.
  std::function<std::optional<std::string>(std::string_view)> sign;
  std::function<std::string()> serialNumber;
  // The host of the management cloud's web proxy; none when it is not configured.
  std::function<std::optional<std::string>()> webProxyHost;
  std::function<std::optional<std::filesystem::path>()> extraCaFile;
  std::filesystem::path queryProgram;  // oblanto-jq
  NetworkThread* network = nullptr;    // required
  std::function<TimeZone()> zone;      // the system's when empty
  std::chrono::milliseconds requestTimeout{10000};
  std::chrono::milliseconds queryTime{5000};
};

// A named outside source of ads: fetches its remote playlist (directly, or through the web proxy
// with a signed request), reshapes the answer with its JSON query, keeps the playlist and its
// local index "playlistIndex.json" in its folder external/<name>/, and on a server task fetches
// the playlist's media there, tells the outside system it is done and removes what no item
// claims. Its jobs (the first request, settings updates, content updates) run one after another
// off the main thread. Made on the main thread through make(); jobs keep it alive while they run.
class AdvertisingApp final : public QObject,
                             public AdvertisingAppSource,
                             public std::enable_shared_from_this<AdvertisingApp> {
  Q_OBJECT

 public:
  // Made as a new app: with a local index it is ready at once, else it asks for its playlist.
  // None when the name cannot be a folder name (one plain name of letters, digits, ".", "_" and
  // "-", neither "." nor "..").
  // `observer` hears every status from the first change on.
  static std::shared_ptr<AdvertisingApp> make(std::string name, AdvertisingAppSettings settings,
                                              AdvertisingAppEnvironment env,
                                              std::function<void(AppStatus)> observer = {});
  ~AdvertisingApp() override;

  static bool isValidName(const std::string& name);

  const std::string& name() const { return name_; }
  AppStatus status() const { return static_cast<AppStatus>(status_.load()); }
  std::optional<std::filesystem::path> appDirectory() const;
  std::shared_ptr<RemotePlaylist> playlist() const;
  AdvertisingAppSettings settings() const;
  std::string currentDownloadID() const;

  // Queued: the new settings, then a playlist request.
  void updateSettings(AdvertisingAppSettings settings);
  // A content update for the server task: supersedes the one before it at its next check.
  void startContentUpdate(AppContentTask task, AppTaskReporter reporter);
  // Ends the app's work: queued jobs do not run, a running one stops at its next check.
  void cancel();
  // Waits until every job queued so far has run (tests, tools), at most `limit`; false when the
  // jobs were still running then. Never on the worker.
  bool waitUntilIdle(std::chrono::milliseconds limit = std::chrono::minutes(5));

  // AdvertisingAppSource
  bool isReady() const override { return status() == AppStatus::ready; }
  std::optional<std::pair<std::vector<ComponentPlaylistElementPtr>, std::vector<ComponentPlaylistElementPtr>>>
  remotePlaylistElements(TimePoint now, const TimeZone& zone) const override;
  int subscribe(std::function<void()> changed) override;
  void unsubscribe(int number) override;

  // ---- the steps, on the worker (public for the tests) ----
  bool loadLocalPlaylist();
  void requestPlaylist();
  // The request for the URL text: a GET, or the signed POST to the web proxy.
  std::optional<AppRequest> makeRequest(const std::string& url);
  bool decodePlaylist(const QByteArray& bytes);
  bool checkLocalFiles();
  void savePlaylistIndex(const QByteArray& bytes);

 signals:
  void statusChanged();

 private:
  friend class AppContentJob;
  // The most a playlist or done answer may be.
  static constexpr qint64 kAnswerBytes = 8 * 1024 * 1024;

  AdvertisingApp(std::string name, AdvertisingAppSettings settings, AdvertisingAppEnvironment env);
  void start();
  void queue(std::function<void()> job);
  void drain();
  void setStatus(AppStatus status);
  AppRequestLimits limits(qint64 maxBytes) const;
  TimeZone zone() const;
  nlohmann::json templateValues() const;
  bool current(const std::string& downloadID) const;

  const std::string name_;
  AdvertisingAppEnvironment env_;
  AppRequestBuilder requests_{name_, env_};
  std::atomic<int> status_{static_cast<int>(AppStatus::initializing)};
  std::atomic<bool> cancelled_{false};

  mutable std::mutex mutex_;  // guards what follows
  AdvertisingAppSettings settings_;
  std::shared_ptr<RemotePlaylist> playlist_;
  std::optional<std::filesystem::path> appDirectory_;
  std::string currentDownloadID_;
  std::optional<AppContentTask> task_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
  std::map<int, std::function<void()>> subscribers_;
  int nextSubscriber_ = 1;
};

}  // namespace oblanto
