/*
 * Turns media-library folders and web feeds into the playlist elements or feed data of a dynamic
 * component. For a folder, one static method selects the files and readFolder builds elements from
 * them, on a pool thread when a file's length has to be measured. For a feed, the answer is
 * decoded and passed to a reader, while a separate static filter drops elements whose address is
 * refused. Results that cross threads are queued to the application object, and a weak reference
 * to a shared flag is tested there before a callback runs or a member is read.
 */
#include "media/dynamic/dynamic_sources.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "content/model/media_file_data_type.h"
#include "content/model/media_type.h"
#include "core/bounded_fetch.h"
#include "core/network_access_rule.h"
#include "playback/model/custom_rss.h"
#include "playback/playback_timers.h"

namespace oblanto {

DynamicSources::DynamicSources(PlaybackTimers& timers, ComponentPlaylistController::AssetDuration assetDuration,
                               std::chrono::milliseconds feedTimeout)
    : timers_(timers), assetDuration_(std::move(assetDuration)), feedTimeout_(feedTimeout) {}

// Releasing alive_ here expires the weak copies held by pending work, which then returns without
// calling back. The object has to be destroyed on the thread that runs those callbacks, or it
// could go between the test and the call.
DynamicSources::~DynamicSources() = default;

std::vector<std::shared_ptr<MediaFileType>> DynamicSources::folderFiles(const MediaType* library,
                                                                        const std::optional<std::string>& id) {
  std::vector<std::shared_ptr<MediaFileType>> out;
  if (library == nullptr || !id) return out;
  for (const auto& index : library->cgFolder) {
    if (!index) continue;
    for (const auto& folder : index->folder) {
      if (!folder || folder->id != *id) continue;
      for (const auto& file : folder->file) {
        if (!file || !file->fileData) continue;
        const MediaTypeEnum kind = file->fileData->mediatype;
        // Audio files are dropped here, along with files of other kinds.
        if (kind == MediaTypeEnum::IMAGE || kind == MediaTypeEnum::VIDEO || kind == MediaTypeEnum::PDF)
          out.push_back(file);
      }
      // The search ends at the first match even when none of its files qualified, so a second
      // folder with the same id is not looked at.
      return out;
    }
  }
  return out;
}

void DynamicSources::readFolder(std::vector<std::shared_ptr<MediaFileType>> files, const std::filesystem::path& folder,
                                double seconds, std::function<void(FolderLists)> done) {
  // Worked out before files is moved into the closure below. Entries must be non-null and carry
  // fileData, which folderFiles has already checked for its own results.
  const bool probe = std::any_of(files.begin(), files.end(), [](const auto& f) {
    return f->fileData->mediatype == MediaTypeEnum::VIDEO || f->fileData->mediatype == MediaTypeEnum::AUDIO;
  });
  // Captures copies and not this, so a worker can run it to its end after the sources are gone.
  auto fill = [files = std::move(files), folder, seconds, duration = assetDuration_](bool probing) {
    ComponentPlaylistController list(folder, seconds);
    list.addMediaFiles(files, probing ? duration : ComponentPlaylistController::AssetDuration{});
    return std::make_pair(std::move(list.normalElements), std::move(list.repeatingElements));
  };
  std::weak_ptr<bool> alive = alive_;
  if (!probe) {
    // The list is built inside the posted task, so nothing is built when the sources have gone by
    // then.
    timers_.post([alive, fill, done] {
      if (alive.expired()) return;
      done(fill(false));
    });
    return;
  }
  // The worker does not test alive itself: lists made for sources that have gone are thrown away
  // by the queued call.
  QThreadPool::globalInstance()->start([alive, fill, done] {
    auto lists = fill(true);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, done, lists = std::move(lists)]() mutable {
          if (alive.expired()) return;
          done(std::move(lists));
        },
        Qt::QueuedConnection);
  });
}

void DynamicSources::fetchFeed(const std::string& address, const std::string& component,
                               std::function<void(const CustomRSS&)> read, std::function<void()> failed) {
  const QUrl url = addressFromText(QString::fromStdString(address));
  // Returns before the counter moves, so an empty address calls neither callback and leaves an
  // earlier fetch current.
  if (url.isEmpty()) return;
  FetchLimits limits;
  limits.timeout = feedTimeout_;
  std::weak_ptr<bool> alive = alive_;
  // Each play asks again; only the answer to the latest ask is handed over, once.
  const std::uint64_t ask = ++feedRequest_;
  boundedFetch(
      widgetNetworkThread(), url, limits,
      [this, alive, address, component, ask, read = std::move(read), failed = std::move(failed)](FetchResult result) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, address, component, ask, read, failed, result = std::move(result)] {
              // alive is tested first because feedRequest_ is a member and must not be read once
              // the object is gone. With asks 1 and 2 both under way, feedRequest_ is 2, so answer
              // 1 is dropped whichever arrives first.
              if (alive.expired() || ask != feedRequest_) return;
              const auto unreadable = [&address] {
                DDLogCloud("Couldn't read feed\u00A0" + address, LogLevel::notice);
              };
              if (!result.body) {
                // A server that answers with an error status sent no feed, as a body that is none
                // would be: only a transfer that failed is the component's failure.
                if (result.status != 0 && (result.status < 200 || result.status > 299)) {
                  unreadable();
                  return;
                }
                // Reached with status 0, or with a status from 200 to 299 that came without a
                // body.
                DDLogCloud("Error parsing remote folder: " + result.error.toStdString(), LogLevel::failure, component,
                           true, false);
                failed();
                return;
              }
              auto feed = CustomRSS::decodeDocument(std::string_view(result.body->constData(), result.body->size()));
              if (!feed) {
                unreadable();
                return;
              }
              read(feed.value());
            },
            Qt::QueuedConnection);
      });
}

void DynamicSources::keepAllowedMedia(DynamicElements& elements, const std::optional<std::filesystem::path>& folder,
                                      const std::string& feed) {
  int refused = 0;
  std::string first;
  std::erase_if(elements, [&](const ComponentPlaylistElementPtr& e) {
    // Only elements with a web source and file data have an address to judge; the others stay,
    // null entries included.
    if (!e || e->source != DynamicMediaSource::url || !e->file || !e->file->fileData) return false;
    const std::string& address = e->file->fileData->filename;
    if (isMediaAddress(addressFromText(QString::fromStdString(address)), folder)) return false;
    // The old count is compared, so first keeps the earliest refused address while refused goes on
    // counting.
    if (refused++ == 0) first = address;
    return true;
  });
  if (refused > 0)
    LOG_WARNING("feed {}: {} items left out, their media neither on the web nor in the media folder (first: {})", feed,
                refused, first);
}

}  // namespace oblanto
