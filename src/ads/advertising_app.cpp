/*
 * Runs one named ad source: its jobs fetch the playlist, reshape it, store it and mark which of
 * its media are on disk. The first request, settings changes and content updates enter a queue as
 * closures, and one drain per app takes them in order on a shared thread pool, so an app's jobs
 * never overlap. State that several threads read is copied out under one mutex, while the status
 * and the cancel flag are atomics. Subscribers hear of a status change with that mutex released.
 */
#include "ads/advertising_app.h"

#include <QThreadPool>
#include <QUrl>

#include "ads/app_content_job.h"
#include "ads/app_folder.h"
#include "ads/json_query.h"
#include "base/logging/cloud_log.h"
#include "components/model/templated_text.h"
#include "playback/model/template_data.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

void log(const std::string& message) { DDLogCloud(message, LogLevel::notice); }

// The pool the apps' jobs run on: each app's jobs one after another, apps side by side.
QThreadPool& appPool() {
  // Made on first use and not deleted, so no static destructor waits for running jobs when the
  // process ends.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(4);
    p->setObjectName(QStringLiteral("advertising-apps"));
    return p;
  }();
  return *pool;
}

// A missing key and a value of another type both give none; a number is not turned into text.
std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

AdvertisingAppSettings AdvertisingAppSettings::read(const nlohmann::json& value) {
  static const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json& object = value.is_object() ? value : empty;
  AdvertisingAppSettings s;
  s.parser = textMember(object, "schema").value_or("");
  s.playlistURL = textMember(object, "playlistUrl").value_or("");
  s.finishURL = textMember(object, "mediaDoneUrl").value_or("");
  s.login = textMember(object, "username");
  s.password = textMember(object, "password");
  auto proxy = object.find("useWebproxy");
  // Only a real boolean false turns the proxy off: a missing member or the text "false" leaves it
  // on.
  s.useProxy = proxy == object.end() || !proxy->is_boolean() || proxy->get<bool>();
  return s;
}

bool AdvertisingApp::isValidName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The name becomes one folder below the external folder, so "a/b" fails on its separator, and so
  // does any byte outside ASCII.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::shared_ptr<AdvertisingApp> AdvertisingApp::make(std::string name, AdvertisingAppSettings settings,
                                                     AdvertisingAppEnvironment env,
                                                     std::function<void(AppStatus)> observer) {
  if (!isValidName(name)) {
    log("the advertising app name \"" + name + "\" is no plain folder name: the app is not installed");
    return nullptr;
  }
  // The object belongs to the main thread, and the last job to let go of it may run elsewhere.
  std::shared_ptr<AdvertisingApp> app(new AdvertisingApp(std::move(name), std::move(settings), std::move(env)),
                                      [](AdvertisingApp* a) { a->deleteLater(); });
  // The subscriber list belongs to the app, so a shared pointer captured here would be a cycle
  // that keeps the app alive for good. Subscribing before start() lets the observer hear the first
  // change, on whichever thread sets the status.
  if (observer) app->subscribe([raw = app.get(), observer = std::move(observer)] { observer(raw->status()); });
  app->start();
  return app;
}

AdvertisingApp::AdvertisingApp(std::string name, AdvertisingAppSettings settings, AdvertisingAppEnvironment env)
    : name_(std::move(name)), env_(std::move(env)), settings_(std::move(settings)) {}

AdvertisingApp::~AdvertisingApp() = default;

// Must run after make() has put the object into its shared pointer, because queue() calls
// shared_from_this(); the constructor could not do this. The job may capture a bare `this`, since
// the drain that runs it holds a shared pointer.
void AdvertisingApp::start() {
  queue([this] {
    if (loadLocalPlaylist()) {
      if (!checkLocalFiles()) log("no files ready for this player yet");
      setStatus(AppStatus::ready);
      return;
    }
    setStatus(AppStatus::loading);
    requestPlaylist();
    // Ready means that the request has ended, not that it brought a playlist: after a failed first
    // request remotePlaylistElements() still gives none.
    setStatus(AppStatus::ready);
  });
}

void AdvertisingApp::queue(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // The push and this test share one lock with the drain's test for an empty queue. So either the
  // running drain sees the new job or a new drain is started, and no job is left lying.
  if (running_) return;
  running_ = true;
  appPool().start([self = shared_from_this()] { self->drain(); });
}

void AdvertisingApp::drain() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) {
        running_ = false;
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the mutex, which the steps lock themselves and which is not recursive. The flag
    // is tested again for a job taken out just before cancel() emptied the queue.
    if (!cancelled_) job();
  }
}

// Polls every 5 ms. An empty queue alone is not enough, as the last job has left it while still
// running; running_ falls only once the drain finds nothing more. A limit of zero still looks
// once.
bool AdvertisingApp::waitUntilIdle(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!running_ && jobs_.empty()) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void AdvertisingApp::cancel() {
  // Set before the queue is emptied, so a job already taken out is dropped by drain(). Jobs queued
  // after a cancel are taken out and dropped too.
  cancelled_ = true;
  std::lock_guard lock(mutex_);
  jobs_.clear();
}

void AdvertisingApp::setStatus(AppStatus status) {
  // The exchange compares and sets in one step, so going from ready to ready tells nobody.
  if (status_.exchange(static_cast<int>(status)) == static_cast<int>(status)) return;
  emit statusChanged();
  // The calls go to a copy, in order of subscription, so a callback may subscribe or unsubscribe
  // without a deadlock. One that is removed in the meantime can still be called once from the
  // copy.
  std::map<int, std::function<void()>> told;
  {
    std::lock_guard lock(mutex_);
    told = subscribers_;
  }
  for (const auto& [number, changed] : told) changed();
}

int AdvertisingApp::subscribe(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  const int number = nextSubscriber_++;
  subscribers_.emplace(number, std::move(changed));
  return number;
}

void AdvertisingApp::unsubscribe(int number) {
  std::lock_guard lock(mutex_);
  subscribers_.erase(number);
}

std::optional<fs::path> AdvertisingApp::appDirectory() const {
  std::lock_guard lock(mutex_);
  return appDirectory_;
}

// The lock covers the pointer only. A caller keeps its list when decodePlaylist() swaps in
// another, but the items are shared, so their changes need the mutex as well.
std::shared_ptr<RemotePlaylist> AdvertisingApp::playlist() const {
  std::lock_guard lock(mutex_);
  return playlist_;
}

AdvertisingAppSettings AdvertisingApp::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::string AdvertisingApp::currentDownloadID() const {
  std::lock_guard lock(mutex_);
  return currentDownloadID_;
}

TimeZone AdvertisingApp::zone() const { return env_.zone ? env_.zone() : TimeZone::current(); }

nlohmann::json AdvertisingApp::templateValues() const {
  return env_.templateValues ? env_.templateValues() : nlohmann::json::object();
}

AppRequestLimits AdvertisingApp::limits(qint64 maxBytes) const {
  AppRequestLimits l;
  l.idleTimeout = env_.requestTimeout;
  l.maxBytes = maxBytes;
  if (env_.extraCaFile) l.extraCaFile = env_.extraCaFile();
  return l;
}

std::optional<std::pair<std::vector<ComponentPlaylistElementPtr>, std::vector<ComponentPlaylistElementPtr>>>
AdvertisingApp::remotePlaylistElements(TimePoint now, const TimeZone& zone) const {
  // Held while the elements are built, because the worker changes the items' marks under the same
  // mutex.
  std::lock_guard lock(mutex_);
  if (!playlist_) return std::nullopt;
  return playlist_->makeRemotePlaylistElements(now, zone);
}

void AdvertisingApp::updateSettings(AdvertisingAppSettings settings) {
  queue([this, settings = std::move(settings)] {
    setStatus(AppStatus::loading);
    {
      std::lock_guard lock(mutex_);
      // Stored by the job rather than by the caller, so a request already under way is finished
      // before the settings change.
      settings_ = settings;
    }
    requestPlaylist();
    setStatus(AppStatus::ready);
  });
}

bool AdvertisingApp::loadLocalPlaylist() {
  const auto external = env_.externalFolder ? env_.externalFolder() : std::nullopt;
  if (!external) return false;
  const auto folder = AppFolder::open(*external, name_);
  if (!folder) return false;
  {
    std::lock_guard lock(mutex_);
    // Kept even when no index is found below: the first fetched playlist needs the folder to save
    // its index there.
    appDirectory_ = folder;
  }
  const auto bytes = AppFolder::readIndex(*folder);
  if (!bytes) return false;
  return decodePlaylist(QByteArray::fromStdString(*bytes));
}

bool AdvertisingApp::decodePlaylist(const QByteArray& bytes) {
  try {
    // Parsed before the lock is taken, so readers do not wait for it. When parsing fails, the
    // earlier playlist stays in place.
    auto read =
        RemotePlaylist::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), zone());
    std::lock_guard lock(mutex_);
    playlist_ = std::move(read);
    return true;
  } catch (const RemotePlaylistError& e) {
    log(std::string("failed to encode data with error: ") + e.what());
    return false;
  }
}

bool AdvertisingApp::checkLocalFiles() {
  const auto folder = appDirectory();
  auto list = playlist();
  if (!folder || !list) return false;
  const auto files = AppFolder::localFiles(*folder);
  const auto items = list->allItems();
  if (items.empty()) return false;
  // The folder was listed without the lock; only the marking of the shared items needs it.
  std::lock_guard lock(mutex_);
  return AppFolder::markLocalFiles(files, items);
}

void AdvertisingApp::savePlaylistIndex(const QByteArray& bytes) {
  const auto folder = appDirectory();
  if (!folder) return;
  AppFolder::saveIndex(*folder, bytes);
}

std::optional<AppRequest> AdvertisingApp::makeRequest(const std::string& url) {
  return requests_.build(url, settings());
}

// Goes from address to request, answer, optional query and decoding. Each early return leaves the
// earlier playlist and its index as they were; the callers set the status afterwards either way.
void AdvertisingApp::requestPlaylist() {
  const AdvertisingAppSettings s = settings();
  if (!env_.network) return;
  const nlohmann::json values = templateValues();
  // The settings always give an address, empty when none is configured: it fails as no URL.
  const auto rendered = renderTemplateUnescaped(s.playlistURL, values);
  if (!rendered) return;
  if (!parsedAppUrl(*rendered)) {
    log("faild to create URL with: " + *rendered);
    return;
  }
  const auto request = makeRequest(*rendered);
  if (!request) {
    log("failed to create Request for url: " + *rendered);
    return;
  }
  const AppAnswer answer = sendAppRequest(*env_.network, *request, limits(kAnswerBytes));
  auto failed = [](const std::string& error, const std::string& parser) {
    log("Error when requesting playlist: " + error + ", format of parser whenn error occurred: " + parser);
  };
  if (!answer.answered) {
    failed(answer.error.toStdString(), "");
    return;
  }
  // Only an HTTP answer has a status to judge, and then even 204 counts as a failure.
  if (answer.http && answer.status != 200) {
    failed("response had an error wiht status code: " + std::to_string(answer.status), "");
    return;
  }
  QByteArray body = answer.body;
  if (!s.parser.empty()) {
    // Tested apart from the rendering, so that a malformed query template and one that fails on
    // its values are logged differently.
    if (!compilesAsTemplate(s.parser)) {
      failed("could not turn parser into a usable template", s.parser);
      return;
    }
    const auto query = renderTemplateUnescaped(s.parser, values);
    if (!query) {
      failed("could not Render Template for parser", s.parser);
      return;
    }
    const JsonQueryResult result = runJsonQuery(env_.queryProgram, *query, body, env_.queryTime);
    if (result.error) {
      failed(*result.error, *query);
      return;
    }
    // Only the query's first result counts, and only an object replaces the body. With no result,
    // or with one such as [1,2], the answer is decoded as it came.
    if (result.first) {
      try {
        const auto value = nlohmann::json::parse(result.first->toStdString());
        if (value.is_object()) body = QByteArray::fromStdString(value.dump());
      } catch (const nlohmann::json::exception& e) {
        failed(e.what(), *query);
        return;
      }
    }
  }
  // If this fails, the steps below work on the earlier playlist, when there is one.
  decodePlaylist(body);
  checkLocalFiles();
  if (auto p = playlist()) {
    std::optional<QByteArray> index;
    std::string error;
    {
      // Encoding reads the shared items and so needs the mutex. Saving must wait until it is
      // released, because savePlaylistIndex() locks it again through appDirectory().
      std::lock_guard lock(mutex_);
      index = AppFolder::indexBytes(*p, error);
    }
    if (index) {
      savePlaylistIndex(*index);
    } else {
      log("failed to encode data with error: " + error);
    }
  }
}

bool AdvertisingApp::current(const std::string& downloadID) const {
  return !cancelled_ && currentDownloadID() == downloadID;
}

void AdvertisingApp::startContentUpdate(AppContentTask task, AppTaskReporter reporter) {
  {
    std::lock_guard lock(mutex_);
    // Set at once rather than in the queued job, so an update under way sees another id at its
    // next current() test and makes room for this one.
    currentDownloadID_ = task.uuid;
  }
  if (task.uuid.empty()) {
    log("missing taskid for downloading extenal resources of app: " + name_);
    if (reporter) reporter(task, "missing taskid for downloading extenal resources of app: " + name_, 2);
    return;
  }
  queue([this, task = std::move(task), reporter = std::move(reporter)]() mutable {
    // Copied first, because the order in which the arguments below are evaluated is not fixed and
    // the task is moved among them.
    const std::string id = task.uuid;
    AppContentJob(*this, std::move(task), id, std::move(reporter)).run();
  });
}

}  // namespace oblanto
