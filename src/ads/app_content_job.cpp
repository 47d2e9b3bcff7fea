#include "ads/app_content_job.h"

#include <condition_variable>
#include <deque>
#include <random>
#include <sstream>

#include "ads/app_folder.h"
#include "base/file_move_queue.h"
#include "base/logging/cloud_log.h"
#include "components/model/templated_text.h"
#include "content/model/media_type.h"
#include "playback/model/template_data.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

constexpr qint64 kMediaBytes = 8LL * 1024 * 1024 * 1024;
// Files a content job fetches at once: enough to keep the link busy between files, few enough
// to be kind to the server.
constexpr std::size_t kParallelDownloads = 4;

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

// The name an item's file takes, when the item gives one: the last component of its newFileName.
std::optional<std::string> nameOf(const RemoteItemPtr& item) {
  if (!item->newFileName) return std::nullopt;
  std::string name = AppFolder::lastPathComponent(*item->newFileName);
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

AppContentJob::AppContentJob(AdvertisingApp& app, AppContentTask task, std::string downloadID, AppTaskReporter reporter)
    : app_(app), taskRecord_(std::move(task)), downloadID_(std::move(downloadID)), reporter_(std::move(reporter)) {}

void AppContentJob::report(const std::string& message, int done) {
  if (!reporter_) return;
  std::optional<AppContentTask> copy;
  {
    std::lock_guard lock(app_.mutex_);
    copy = app_.task_;
  }
  if (!copy) copy = taskRecord_;
  reporter_(*copy, message, done);
}

void AppContentJob::finish(const std::string& message, int done) {
  report(message, done);
  {
    std::lock_guard lock(app_.mutex_);
    app_.task_.reset();
  }
  app_.setStatus(AppStatus::ready);
}

void AppContentJob::superseded() {
  report("superseded", 2);
  std::lock_guard lock(app_.mutex_);
  if (app_.task_ && app_.task_->uuid == downloadID_) app_.task_.reset();
}

void AppContentJob::setProgress(std::optional<std::int64_t> total, std::optional<std::int64_t> downloaded,
                                std::optional<std::int64_t> percent, std::optional<std::int64_t> groupTotal) {
  std::lock_guard lock(app_.mutex_);
  if (!app_.task_) return;
  app_.task_->progress.bytesTotal = total;
  app_.task_->progress.bytesDownloaded = downloaded;
  if (percent) app_.task_->progress.percent = percent;
  if (groupTotal) app_.task_->progress.bytesContentgroupTotal = groupTotal;
}

void AppContentJob::markReady(const RemoteItemPtr& item, std::optional<std::string> url) {
  std::lock_guard lock(app_.mutex_);
  if (url) item->url = *url;
  item->ready = true;
}

void AppContentJob::run() {
  const auto folder = app_.appDirectory();
  if (!folder) {
    DDLogCloud("could not find local directory", LogLevel::notice);
    finish("could not find local directory", 2);
    return;
  }
  folder_ = *folder;
  app_.setStatus(AppStatus::loading);
  {
    // A task that takes another's place keeps its counters.
    std::lock_guard lock(app_.mutex_);
    if (app_.task_) taskRecord_.progress = app_.task_->progress;
    app_.task_ = taskRecord_;
  }
  app_.requestPlaylist();
  const auto list = app_.playlist();
  if (!list) {
    DDLogCloud("No playlistdata found", LogLevel::notice);
    finish("No playlistdata found", 2);
    return;
  }
  if (!app_.current(downloadID_)) {
    superseded();
    return;
  }
  const auto items = list->allItems();
  const auto n = static_cast<std::int64_t>(items.size());
  localFiles_ = AppFolder::localFiles(folder_);
  stale_ = localFiles_;
  setProgress(n, 0, std::nullopt, n);
  base_ = app_.templateValues();
  deepMerge(base_, taskRecord_.definition);
  remaining_ = n;
  fetchItems(items);

  std::string summary;
  if (!errors_.empty()) {
    summary = "errors while downloading files: " + errorSummary(errors_);
    DDLogCloud(summary, LogLevel::notice);
  }
  if (!anyReady_) {
    DDLogCloud("no files ready after download", LogLevel::notice);
    // A playlist without items has nothing to fetch: no failure.
    if (summary.empty() && !items.empty()) summary = "no files ready after download";
  }
  setProgress(remaining_, downloaded_, 100);
  report("Download In Progress: 100%", 0);
  if (!app_.current(downloadID_)) {
    superseded();
    return;
  }
  if (!sendDoneRequest()) return;
  app_.setStatus(AppStatus::ready);
  writeIndex(*list);
  if (!app_.current(downloadID_)) {
    superseded();
    return;
  }
  if (summary.empty()) {
    finish("Done", 1);
  } else {
    finish(summary, 2);
  }
  removeStaleFiles();
}

void AppContentJob::fetchItems(const std::vector<RemoteItemPtr>& items) {
  AppRequestLimits mediaLimits = app_.limits(kMediaBytes);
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
        errors_[f.key] = "downloading error for url: " + *f.item->downloadURL;
        DDLogCloud("error while downloading form url " + f.url + " with error: " + result.failure->reason,
                   LogLevel::notice);
        continue;
      }
      markReady(f.item, f.destination.string());
      localFiles_[AppFolder::baseName(f.fileName)] = f.destination;
      stale_.erase(AppFolder::baseName(f.fileName));
      ++downloaded_;
      anyReady_ = true;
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
      errors_[key] = "downloading error for url: " + *item->downloadURL;
      DDLogCloud("error while downloading form url " + rendered + " with error: " + why, LogLevel::notice);
      fs::remove(d.temporary, ec);
    };
    if (!answer.answered) {
      downloadFailed(answer.error.toStdString());
      return false;
    }
    if (answer.http && answer.status != 200) {
      errors_[key] = "error for request for " + rendered + ", statuscode: " + std::to_string(answer.status);
      fs::remove(d.temporary, ec);
      return false;
    }
    const std::string suggested =
        AppFolder::lastPathComponent(answer.suggestedName ? answer.suggestedName->toStdString() : std::string());
    if (!MediaType::isPlainFileName(suggested)) {
      errors_[key] = "incomplete response, missing filename " + rendered;
      fs::remove(d.temporary, ec);
      return false;
    }
    std::string fileName = suggested;
    if (const auto name = nameOf(item)) fileName = *name + "." + AppFolder::extensionOf(suggested);
    const fs::path destination = folder_ / fileName;
    if (!MediaType::isPlainFileName(fileName) || !AppFolder::liesDirectlyIn(destination, folder_)) {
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
    while (next < items.size() && started.size() < 2 * kParallelDownloads && app_.current(downloadID_)) {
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
        --remaining_;
        anyReady_ = true;
        continue;
      }
      if (const auto name = nameOf(item)) {
        if (auto found = localFiles_.find(*name); found != localFiles_.end()) {
          markReady(item, found->second.string());
          stale_.erase(*name);
          --remaining_;
          anyReady_ = true;
          continue;
        }
      }
      if (!item->downloadURL) {
        errors_[item->id ? *item->id : item->url] = "missing download url";
        continue;
      }
      // "." and ".." name the folder or its parent, not a file in it.
      if (const auto name = nameOf(item); name && !MediaType::isPlainFileName(*name)) {
        errors_[key] = "refused file name " + *item->newFileName;
        continue;
      }
      setProgress(remaining_, downloaded_, downloaded_ * 100 / remaining_);
      report("Download In Progress: " + std::to_string(downloaded_ * 100 / remaining_) + "%", 0);
      nlohmann::json values = base_;
      deepMerge(values, item->templateValues());
      if (!compilesAsTemplate(*item->downloadURL)) {
        errors_[key] = "failed to create template for " + key;
        continue;
      }
      const auto rendered = renderTemplateUnescaped(*item->downloadURL, values);
      if (!rendered) {
        errors_[key] = "failed to process template for " + key;
        continue;
      }
      if (!parsedAppUrl(*rendered)) {
        errors_[key] = "error while parsing url for " + key;
        continue;
      }
      const auto request = app_.makeRequest(*rendered);
      if (!request) {
        errors_[key] = "failed to create Request for url: " + *rendered + ", item:" + key;
        continue;
      }
      auto download = std::make_shared<Download>();
      download->item = item;
      download->key = key;
      download->rendered = *rendered;
      download->temporary = folder_ / temporaryName();
      started.push_back(download);
      if (const auto name = nameOf(item)) ++namesUnderWay[*name];
      {
        std::lock_guard lock(arrivals->mutex);
        ++arrivals->running;
      }
      startAppDownload(*app_.env_.network, *request, mediaLimits, download->temporary, &app_.cancelled_,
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
      if (next >= items.size() || !app_.current(downloadID_)) break;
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
}

bool AppContentJob::sendDoneRequest() {
  // The settings always give a done address, empty when none is configured: it fails as no URL
  // and the job goes on.
  const std::string finishURL = app_.settings().finishURL;
  const auto rendered = renderTemplateUnescaped(finishURL, base_);
  std::optional<std::string> error;
  if (!rendered) {
    error = "failed to process template";
  } else if (!parsedAppUrl(*rendered)) {
    error = "faild to create URL with: " + *rendered;
  } else if (auto request = app_.makeRequest(*rendered)) {
    const AppAnswer answer = sendAppRequest(*app_.env_.network, *request, app_.limits(AdvertisingApp::kAnswerBytes));
    if (!answer.answered) error = answer.error.toStdString();
  } else {
    DDLogCloud("failed to create Request for url: " + *rendered, LogLevel::notice);
    finish("failed to create Request for url: " + *rendered, 2);
    return false;
  }
  if (error)
    DDLogCloud("failed while sending done request to " + finishURL + " with error: " + *error, LogLevel::notice);
  return true;
}

void AppContentJob::writeIndex(const RemotePlaylist& playlist) {
  std::optional<QByteArray> index;
  std::string error;
  {
    std::lock_guard lock(app_.mutex_);
    index = AppFolder::indexBytes(playlist, error);
  }
  if (index) {
    app_.savePlaylistIndex(*index);
  } else {
    DDLogCloud("Failed to encode data with error: " + error, LogLevel::notice);
  }
}

void AppContentJob::removeStaleFiles() {
  // What no item claims goes; the index, ".DS_Store" files, links and folders stay.
  for (const auto& [name, file] : stale_) {
    const std::string last = file.filename().string();
    if (last == AppFolder::kIndexFileName || last == ".DS_Store") continue;
    if (!AppFolder::isRegularFile(file) || !AppFolder::liesDirectlyIn(file, file.parent_path())) continue;
    std::error_code ec;
    fs::remove(file, ec);
  }
}

}  // namespace oblanto
