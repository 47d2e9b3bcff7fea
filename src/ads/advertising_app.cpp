#include "ads/advertising_app.h"

#include <QThreadPool>
#include <QUrl>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "ads/json_query.h"
#include "base/atomic_file.h"
#include "base/file_move_queue.h"
#include "base/logging/cloud_log.h"
#include "components/model/templated_text.h"
#include "playback/model/template_data.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

constexpr qint64 kPlaylistBytes = 8 * 1024 * 1024;
constexpr qint64 kIndexBytes = 64 * 1024 * 1024;
constexpr qint64 kMediaBytes = 8LL * 1024 * 1024 * 1024;
constexpr const char* kProxyPath = "/1.0/proxy/";
// Files a content job fetches at once: enough to keep the link busy between files, few enough
// to be kind to the server.
constexpr std::size_t kParallelDownloads = 4;

void log(const std::string& message) { DDLogCloud(message, LogLevel::notice); }

// The pool the apps' jobs run on: each app's jobs one after another, apps side by side.
QThreadPool& appPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(4);
    p->setObjectName(QStringLiteral("advertising-apps"));
    return p;
  }();
  return *pool;
}

std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A URL of a request: absolute, strictly parsed, with a scheme and a host.
std::optional<QUrl> parsedUrl(const std::string& text) {
  QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
  return url;
}

// The text from the last dot on is the extension.
std::string baseName(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

std::string extensionOf(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  return dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
}

// One plain file name: not empty, neither "." nor "..", without "/" or NUL.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool insideFolder(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  const fs::path canonicalFolder = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path parent = fs::weakly_canonical(file.parent_path(), ec);
  if (ec) return false;
  return parent == canonicalFolder;
}

bool isRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string errorSummary(const std::map<std::string, std::string>& errors) {
  std::string out = "[";
  bool first = true;
  for (const auto& [key, message] : errors) {
    if (!first) out += ", ";
    first = false;
    out += quoted(key) + ": " + quoted(message);
  }
  return out + "]";
}

std::string temporaryName() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::ostringstream s;
  s << ".download-" << std::hex << random() << ".part";
  return s.str();
}

// The local index's bytes; none when a text of it is no UTF-8 (a local path, whose folder may be
// named in another encoding), and `error` says so.
std::optional<QByteArray> bytesOf(const nlohmann::ordered_json& json, std::string& error) {
  try {
    return QByteArray::fromStdString(json.dump());
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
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
  s.useProxy = proxy == object.end() || !proxy->is_boolean() || proxy->get<bool>();
  return s;
}

bool AdvertisingApp::isValidName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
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
  if (observer) app->subscribe([raw = app.get(), observer = std::move(observer)] { observer(raw->status()); });
  app->start();
  return app;
}

AdvertisingApp::AdvertisingApp(std::string name, AdvertisingAppSettings settings, AdvertisingAppEnvironment env)
    : name_(std::move(name)), env_(std::move(env)), settings_(std::move(settings)) {}

AdvertisingApp::~AdvertisingApp() = default;

void AdvertisingApp::start() {
  queue([this] {
    if (loadLocalPlaylist()) {
      if (!checkLocalFiles()) log("no files ready for this player yet");
      setStatus(AppStatus::ready);
      return;
    }
    setStatus(AppStatus::loading);
    requestPlaylist();
    setStatus(AppStatus::ready);
  });
}

void AdvertisingApp::queue(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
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
    if (!cancelled_) job();
  }
}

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
  cancelled_ = true;
  std::lock_guard lock(mutex_);
  jobs_.clear();
}

void AdvertisingApp::setStatus(AppStatus status) {
  if (status_.exchange(static_cast<int>(status)) == static_cast<int>(status)) return;
  emit statusChanged();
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
  std::lock_guard lock(mutex_);
  if (!playlist_) return std::nullopt;
  return playlist_->makeRemotePlaylistElements(now, zone);
}

void AdvertisingApp::updateSettings(AdvertisingAppSettings settings) {
  queue([this, settings = std::move(settings)] {
    setStatus(AppStatus::loading);
    {
      std::lock_guard lock(mutex_);
      settings_ = settings;
    }
    requestPlaylist();
    setStatus(AppStatus::ready);
  });
}

bool AdvertisingApp::loadLocalPlaylist() {
  const auto external = env_.externalFolder ? env_.externalFolder() : std::nullopt;
  if (!external) return false;
  const fs::path folder = *external / name_;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The folder must be a folder of its own right under "external", not a link elsewhere.
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory || !insideFolder(folder / "x", folder) ||
      fs::canonical(folder, ec).parent_path() != fs::canonical(*external, ec)) {
    log("the folder of advertising app " + name_ + " is not a folder inside external: the app keeps no files");
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    appDirectory_ = folder;
  }
  const fs::path index = folder / kIndexFileName;
  if (!fs::exists(index, ec)) return false;
  std::ifstream in(index, std::ios::binary);
  std::string bytes;
  if (in) {
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
  }
  if (!in || bytes.size() > static_cast<std::size_t>(kIndexBytes)) {
    log("failed to read local data with error: " +
        std::string(in ? "the index is larger than 64 MiB" : "it cannot be read"));
    return false;
  }
  return decodePlaylist(QByteArray::fromStdString(bytes));
}

bool AdvertisingApp::decodePlaylist(const QByteArray& bytes) {
  try {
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

std::map<std::string, fs::path> AdvertisingApp::localFiles(const fs::path& folder) {
  std::map<std::string, fs::path> out;
  std::error_code ec;
  const auto status = fs::symlink_status(folder, ec);
  if (ec || !fs::exists(status)) return out;
  if (fs::is_regular_file(status)) {
    out[baseName(folder.filename().string())] = folder;
    return out;
  }
  if (!fs::is_directory(status)) return out;  // links and devices are never taken
  fs::directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) return out;
  for (const auto& entry : it) {
    for (auto& [name, file] : localFiles(entry.path())) out[name] = file;
  }
  return out;
}

bool AdvertisingApp::checkLocalFiles() {
  const auto folder = appDirectory();
  auto list = playlist();
  if (!folder || !list) return false;
  const auto files = localFiles(*folder);
  const auto items = list->allItems();
  if (items.empty()) return false;
  bool anyReady = false;
  std::lock_guard lock(mutex_);
  for (const auto& item : items) {
    std::optional<std::string> base;
    if (!item->download) {
      item->ready = true;
      anyReady = true;
      continue;
    }
    if (item->newFileName) {
      base = *item->newFileName;
    } else if (item->downloadURL) {
      if (auto url = parsedUrl(*item->downloadURL)) base = baseName(url->fileName().toStdString());
    }
    if (!base) continue;
    if (auto found = files.find(*base); found != files.end()) {
      item->ready = true;
      item->url = found->second.string();
      anyReady = true;
    } else {
      item->ready = false;
      item->url.clear();
    }
  }
  return anyReady;
}

void AdvertisingApp::savePlaylistIndex(const QByteArray& bytes) {
  const auto folder = appDirectory();
  if (!folder) return;
  // Written whole through a temporary file and a rename: a crash leaves the old index or the new.
  if (auto failure = writeFileAtomically(*folder / kIndexFileName,
                                         std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
    log("Failed to save playlistIndex.json with error " + failure->reason);
}

std::optional<AppRequest> AdvertisingApp::makeRequest(const std::string& url) {
  const AdvertisingAppSettings s = settings();
  AppRequest r;
  if (s.useProxy) {
    const auto host = env_.webProxyHost ? env_.webProxyHost() : std::nullopt;
    if (!host || host->empty()) {
      std::lock_guard lock(mutex_);
      if (!proxyMissingLogged_)
        log("no web proxy host is configured (webProxy.host): advertising app " + name_ + " sends no requests");
      proxyMissingLogged_ = true;
      return std::nullopt;
    }
    const std::string address = "https://" + *host + kProxyPath;
    auto proxy = parsedUrl(address);
    if (!proxy) {
      log("error while converting address: " + address + " into url");
      return std::nullopt;
    }
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["method"] = "GET";
    payload["url"] = url;
    std::string payloadText;
    try {
      payloadText = payload.dump();
    } catch (const nlohmann::json::exception&) {
      return std::nullopt;  // a target that is no valid UTF-8
    }
    const auto signature = env_.sign ? env_.sign(payloadText) : std::nullopt;
    if (!signature) return std::nullopt;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["login"] = env_.serialNumber ? env_.serialNumber() : std::string();
    body["payload"] = payloadText;
    body["signature"] = QByteArray::fromStdString(*signature).toBase64().toStdString();
    try {
      r.body = QByteArray::fromStdString(body.dump());
    } catch (const nlohmann::json::exception&) {
      return std::nullopt;
    }
    r.url = *proxy;
    r.method = "POST";
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
  }
  auto target = parsedUrl(url);
  if (!target) return std::nullopt;
  r.url = *target;
  if (s.login && s.password) {
    // The password never travels in the clear.
    if (target->scheme() != QLatin1String("https")) {
      log("advertising app " + name_ + " sends its login only over https: the request to " +
          target->toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString() + " is not sent");
      return std::nullopt;
    }
    const QByteArray pair = QByteArray::fromStdString(*s.login + ":" + *s.password);
    r.headers.append(qMakePair(QByteArray("Authorization"), "Basic " + pair.toBase64()));
    r.credentials = true;
  }
  return r;
}

void AdvertisingApp::requestPlaylist() {
  const AdvertisingAppSettings s = settings();
  if (!env_.network) return;
  const nlohmann::json values = templateValues();
  // The settings always give an address, empty when none is configured: it fails as no URL.
  const auto rendered = renderTemplateUnescaped(s.playlistURL, values);
  if (!rendered) return;
  if (!parsedUrl(*rendered)) {
    log("faild to create URL with: " + *rendered);
    return;
  }
  const auto request = makeRequest(*rendered);
  if (!request) {
    log("failed to create Request for url: " + *rendered);
    return;
  }
  const AppAnswer answer = sendAppRequest(*env_.network, *request, limits(kPlaylistBytes));
  auto failed = [](const std::string& error, const std::string& parser) {
    log("Error when requesting playlist: " + error + ", format of parser whenn error occurred: " + parser);
  };
  if (!answer.answered) {
    failed(answer.error.toStdString(), "");
    return;
  }
  if (answer.http && answer.status != 200) {
    failed("response had an error wiht status code: " + std::to_string(answer.status), "");
    return;
  }
  QByteArray body = answer.body;
  if (!s.parser.empty()) {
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
  decodePlaylist(body);
  checkLocalFiles();
  if (auto p = playlist()) {
    std::optional<QByteArray> index;
    std::string error;
    {
      std::lock_guard lock(mutex_);
      index = bytesOf(p->write(), error);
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
    currentDownloadID_ = task.uuid;
  }
  if (task.uuid.empty()) {
    log("missing taskid for downloading extenal resources of app: " + name_);
    if (reporter) reporter(task, "missing taskid for downloading extenal resources of app: " + name_, 2);
    return;
  }
  queue([this, task = std::move(task), reporter = std::move(reporter)]() mutable {
    {
      std::lock_guard lock(mutex_);
      reporter_ = std::move(reporter);
    }
    const std::string id = task.uuid;
    downloadResources(std::move(task), id);
  });
}

void AdvertisingApp::downloadResources(AppContentTask taskRecord, std::string downloadID) {
  AppTaskReporter reporter;
  {
    std::lock_guard lock(mutex_);
    reporter = reporter_;
  }
  // Every end of the job reports a final state and leaves the app ready; a superseded job says so
  // and leaves the rest to the job that superseded it.
  auto report = [&](const std::string& message, int done) {
    if (!reporter) return;
    std::optional<AppContentTask> copy;
    {
      std::lock_guard lock(mutex_);
      copy = task_;
    }
    if (!copy) copy = taskRecord;
    reporter(*copy, message, done);
  };
  auto finish = [&](const std::string& message, int done) {
    report(message, done);
    {
      std::lock_guard lock(mutex_);
      task_.reset();
    }
    setStatus(AppStatus::ready);
  };
  auto superseded = [&] {
    report("superseded", 2);
    std::lock_guard lock(mutex_);
    if (task_ && task_->uuid == downloadID) task_.reset();
  };

  const auto folder = appDirectory();
  if (!folder) {
    log("could not find local directory");
    finish("could not find local directory", 2);
    return;
  }
  setStatus(AppStatus::loading);
  {
    // A task that takes another's place keeps its counters.
    std::lock_guard lock(mutex_);
    if (task_) taskRecord.progress = task_->progress;
    task_ = taskRecord;
  }
  requestPlaylist();
  const auto list = playlist();
  if (!list) {
    log("No playlistdata found");
    finish("No playlistdata found", 2);
    return;
  }
  if (!current(downloadID)) {
    superseded();
    return;
  }
  const auto items = list->allItems();
  const auto n = static_cast<std::int64_t>(items.size());
  auto localFileMap = localFiles(*folder);
  auto stale = localFileMap;
  auto setProgress = [&](std::optional<std::int64_t> total, std::optional<std::int64_t> downloaded,
                         std::optional<std::int64_t> percent, std::optional<std::int64_t> groupTotal = std::nullopt) {
    std::lock_guard lock(mutex_);
    if (!task_) return;
    task_->progress.bytesTotal = total;
    task_->progress.bytesDownloaded = downloaded;
    if (percent) task_->progress.percent = percent;
    if (groupTotal) task_->progress.bytesContentgroupTotal = groupTotal;
  };
  setProgress(n, 0, std::nullopt, n);
  nlohmann::json base = templateValues();
  deepMerge(base, taskRecord.definition);

  std::int64_t remaining = n;
  std::int64_t downloaded = 0;
  bool anyReady = false;
  std::map<std::string, std::string> errors;
  auto markReady = [&](const RemoteItemPtr& item, std::optional<std::string> url) {
    std::lock_guard lock(mutex_);
    if (url) item->url = *url;
    item->ready = true;
  };
  AppRequestLimits mediaLimits = limits(kMediaBytes);
  // A fetched file is synced and moved into place while the next one comes; its item is ready
  // once the move is durable.
  struct Fetched {
    RemoteItemPtr item;
    std::string key;
    std::string fileName;
    std::string url;
    fs::path destination;
  };
  std::vector<Fetched> fetched;
  FileMoveQueue moves;
  // The names of the files under way: a later item of the same name waits until that file is in
  // place, then takes it without a request of its own, as when the files came one after another
  // (or is fetched itself when that one failed).
  std::map<std::string, int> namesUnderWay;
  auto nameOf = [](const RemoteItemPtr& item) -> std::optional<std::string> {
    if (!item->newFileName || item->newFileName->empty()) return std::nullopt;
    return *item->newFileName;
  };
  auto release = [&](const RemoteItemPtr& item) {
    const auto name = nameOf(item);
    if (!name) return;
    if (auto it = namesUnderWay.find(*name); it != namesUnderWay.end() && --it->second == 0) namesUnderWay.erase(it);
  };
  auto moved = [&](const std::vector<FileMoveQueue::Result>& results) {
    for (const auto& result : results) {
      const Fetched& f = fetched[result.tag];
      release(f.item);
      if (result.failure) {
        errors[f.key] = "downloading error for url: " + *f.item->downloadURL;
        log("error while downloading form url " + f.url + " with error: " + result.failure->reason);
        continue;
      }
      markReady(f.item, f.destination.string());
      localFileMap[baseName(f.fileName)] = f.destination;
      stale.erase(baseName(f.fileName));
      ++downloaded;
      anyReady = true;
    }
  };
  // Several files come at once. Each finished one is judged and handed to the move queue in the
  // playlist's order, so that of two items naming one file the later one's stays, as when they
  // came one after another.
  struct Download {
    RemoteItemPtr item;
    std::string key;
    std::string rendered;
    fs::path temporary;
    std::optional<AppAnswer> answer;  // under Arrivals::mutex
  };
  // Shared with the transfers' callbacks on the network thread.
  struct Arrivals {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
  };
  const auto arrivals = std::make_shared<Arrivals>();
  std::deque<std::shared_ptr<Download>> started;  // in the playlist's order, not judged yet
  // True when the file goes to the move queue.
  auto judge = [&](Download& d) -> bool {
    const RemoteItemPtr& item = d.item;
    const std::string& key = d.key;
    const std::string& rendered = d.rendered;
    const AppAnswer& answer = *d.answer;
    std::error_code ec;
    auto downloadFailed = [&](const std::string& why) {
      errors[key] = "downloading error for url: " + *item->downloadURL;
      log("error while downloading form url " + rendered + " with error: " + why);
      fs::remove(d.temporary, ec);
    };
    if (!answer.answered) {
      downloadFailed(answer.error.toStdString());
      return false;
    }
    if (answer.http && answer.status != 200) {
      errors[key] = "error for request for " + rendered + ", statuscode: " + std::to_string(answer.status);
      fs::remove(d.temporary, ec);
      return false;
    }
    std::string suggested = answer.suggestedName ? answer.suggestedName->toStdString() : std::string();
    if (const auto slash = suggested.rfind('/'); slash != std::string::npos) suggested = suggested.substr(slash + 1);
    if (!isPlainFileName(suggested)) {
      errors[key] = "incomplete response, missing filename " + rendered;
      fs::remove(d.temporary, ec);
      return false;
    }
    std::string fileName = suggested;
    if (item->newFileName && !item->newFileName->empty()) fileName = *item->newFileName + "." + extensionOf(suggested);
    const fs::path destination = *folder / fileName;
    if (!isPlainFileName(fileName) || !insideFolder(destination, *folder)) {
      downloadFailed("the file name " + fileName + " leaves the app's folder");
      return false;
    }
    // Only a file of our own is replaced: a link or a folder of that name stays.
    const auto there = fs::symlink_status(destination, ec);
    if (fs::exists(there) && there.type() != fs::file_type::regular) {
      downloadFailed(destination.string() + " is not a plain file");
      return false;
    }
    fetched.push_back({item, key, fileName, rendered, destination});
    moves.push(d.temporary, destination, fetched.size() - 1);
    return true;
  };
  std::size_t next = 0;
  for (;;) {
    moved(moves.takeDone());
    // A superseded or cancelled job starts no more files; those under way end as usual.
    bool waitingForName = false;
    while (next < items.size() && started.size() < 2 * kParallelDownloads && current(downloadID)) {
      {
        std::lock_guard lock(arrivals->mutex);
        if (arrivals->running >= static_cast<int>(kParallelDownloads)) break;
      }
      if (const auto name = nameOf(items[next]); items[next]->download && name && namesUnderWay.count(*name)) {
        waitingForName = true;
        break;
      }
      const RemoteItemPtr& item = items[next++];
      const std::string key = item->id ? *item->id : item->downloadURL.value_or("");
      if (!item->download) {
        markReady(item, std::nullopt);
        --remaining;
        anyReady = true;
        continue;
      }
      if (item->newFileName && !item->newFileName->empty()) {
        if (auto found = localFileMap.find(*item->newFileName); found != localFileMap.end()) {
          markReady(item, found->second.string());
          stale.erase(*item->newFileName);
          --remaining;
          anyReady = true;
          continue;
        }
      }
      if (!item->downloadURL) {
        errors[item->id ? *item->id : item->url] = "missing download url";
        continue;
      }
      if (item->newFileName && !item->newFileName->empty() && !isPlainFileName(*item->newFileName)) {
        errors[key] = "refused file name " + *item->newFileName;
        continue;
      }
      setProgress(remaining, downloaded, downloaded * 100 / remaining);
      report("Download In Progress: " + std::to_string(downloaded * 100 / remaining) + "%", 0);
      nlohmann::json values = base;
      deepMerge(values, item->templateValues());
      if (!compilesAsTemplate(*item->downloadURL)) {
        errors[key] = "failed to create template for " + key;
        continue;
      }
      const auto rendered = renderTemplateUnescaped(*item->downloadURL, values);
      if (!rendered) {
        errors[key] = "failed to process template for " + key;
        continue;
      }
      if (!parsedUrl(*rendered)) {
        errors[key] = "error while parsing url for " + key;
        continue;
      }
      const auto request = makeRequest(*rendered);
      if (!request) {
        errors[key] = "failed to create Request for url: " + *rendered + ", item:" + key;
        continue;
      }
      auto download = std::make_shared<Download>();
      download->item = item;
      download->key = key;
      download->rendered = *rendered;
      download->temporary = *folder / temporaryName();
      started.push_back(download);
      if (const auto name = nameOf(item)) ++namesUnderWay[*name];
      {
        std::lock_guard lock(arrivals->mutex);
        ++arrivals->running;
      }
      startAppDownload(*env_.network, *request, mediaLimits, download->temporary, &cancelled_,
                       [arrivals, download](AppAnswer answer) {
                         {
                           std::lock_guard lock(arrivals->mutex);
                           download->answer = std::move(answer);
                           --arrivals->running;
                         }
                         arrivals->changed.notify_all();
                       });
    }
    if (started.empty()) {
      // The file the next item waits for has come and is being moved into place.
      if (waitingForName) {
        moved(moves.finish());
        continue;
      }
      if (next >= items.size() || !current(downloadID)) break;
      continue;
    }
    // The oldest file is judged once it is there; another one may start as soon as any ends.
    std::shared_ptr<Download> oldest = started.front();
    {
      std::unique_lock lock(arrivals->mutex);
      const int running = arrivals->running;
      arrivals->changed.wait(lock, [&] {
        return oldest->answer.has_value() ||
               (arrivals->running < running && next < items.size() && started.size() < 2 * kParallelDownloads);
      });
      if (!oldest->answer) continue;
    }
    started.pop_front();
    if (!judge(*oldest)) release(oldest->item);
  }
  moved(moves.finish());
  std::string summary;
  if (!errors.empty()) {
    summary = "errors while downloading files: " + errorSummary(errors);
    log(summary);
  }
  if (!anyReady) {
    log("no files ready after download");
    // A playlist without items has nothing to fetch: no failure.
    if (summary.empty() && !items.empty()) summary = "no files ready after download";
  }
  setProgress(remaining, downloaded, 100);
  report("Download In Progress: 100%", 0);
  if (!current(downloadID)) {
    superseded();
    return;
  }
  // The settings always give a done address, empty when none is configured: it fails as no URL
  // and the job goes on.
  const std::string finishURL = settings().finishURL;
  {
    const auto rendered = renderTemplateUnescaped(finishURL, base);
    std::optional<std::string> error;
    if (!rendered) {
      error = "failed to process template";
    } else if (!parsedUrl(*rendered)) {
      error = "faild to create URL with: " + *rendered;
    } else if (auto request = makeRequest(*rendered)) {
      const AppAnswer answer = sendAppRequest(*env_.network, *request, limits(kPlaylistBytes));
      if (!answer.answered) error = answer.error.toStdString();
    } else {
      log("failed to create Request for url: " + *rendered);
      finish("failed to create Request for url: " + *rendered, 2);
      return;
    }
    if (error) log("failed while sending done request to " + finishURL + " with error: " + *error);
  }
  {
    std::optional<QByteArray> index;
    std::string error;
    {
      std::lock_guard lock(mutex_);
      index = bytesOf(list->write(), error);
    }
    if (index) {
      savePlaylistIndex(*index);
    } else {
      log("Failed to encode data with error: " + error);
    }
  }
  if (!current(downloadID)) {
    superseded();
    return;
  }
  if (summary.empty()) {
    finish("Done", 1);
  } else {
    finish(summary, 2);
  }
  // What no item claims goes; the index, ".DS_Store" files, links and folders stay.
  for (const auto& [name, file] : stale) {
    const std::string last = file.filename().string();
    if (last == kIndexFileName || last == ".DS_Store") continue;
    if (!isRegularFile(file) || !insideFolder(file, file.parent_path())) continue;
    std::error_code ec;
    fs::remove(file, ec);
  }
}

}  // namespace oblanto
