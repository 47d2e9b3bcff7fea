/*
 * Keeps a local copy of each creative the VIOOH manifest names. A refresh renders the manifest
 * URL, fetches and parses the manifest, then queues one store job per record, a clean-up job and a
 * job that reports the end. Jobs run strictly one after another, so clean-up sees the outcome of
 * the downloads queued before it and the file of stored times has one writer at a time. A download
 * goes to a temporary file and replaces the target after its length and checksum are checked. The
 * records are shared: jobs fill in their local path and media type.
 */
#include "programmatic/viooh_creative_cache.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>

#include "base/atomic_file.h"
#include "base/logging/cloud_log.h"
#include "base/logging/own_file.h"
#include "base/text.h"
#include "core/network_access_rule.h"
#include "platform/network/answer_length.h"
#include "programmatic/model/viooh_media_kind.h"
#include "programmatic/viooh_local_file.h"
#include "programmatic/viooh_url_template.h"

namespace oblanto {
namespace {

void logCache(const std::string& text) { DDLogCloud(text, LogLevel::notice); }

std::string cacheUrlText(const QUrl& url) { return url.toString().toStdString(); }

// A file name's extension without its dot.
std::string extensionOf(const std::string& path) {
  const std::string e = std::filesystem::path(path).extension().string();
  // The dot is cut off: "clip.mp4" gives ".mp4", then "mp4". A name without an extension gives an
  // empty text, on which substr(1) would throw.
  return e.empty() ? e : e.substr(1);
}

// Looks at the entry itself, not at what a link points to, so a link to a regular file gives
// false. A missing or unreadable entry gives false too, since the error is taken in `ec` instead
// of thrown.
bool isRegularFile(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::regular;
}

bool isHex(const std::string& text) {
  // The unsigned char matters: isxdigit is undefined for negative values, which a plain char can
  // hold. An empty text passes here; the length test in checksumAlgorithm sorts it out.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The checksum algorithm of a record's text: 32 hex digits MD5, 64 SHA-256; none for any other.
std::optional<QCryptographicHash::Algorithm> checksumAlgorithm(const std::optional<std::string>& checksum) {
  if (!checksum || !isHex(*checksum)) return std::nullopt;
  if (checksum->size() == 32) return QCryptographicHash::Md5;
  if (checksum->size() == 64) return QCryptographicHash::Sha256;
  return std::nullopt;
}

// The hash reads the file through the device in pieces, so a long video is not held in memory. The
// digest comes back as lower-case hex, or none when the file can't be opened or read.
std::optional<std::string> fileDigest(const std::filesystem::path& file, QCryptographicHash::Algorithm algorithm) {
  QFile f(QString::fromStdString(file.string()));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(algorithm);
  if (!hash.addData(&f)) return std::nullopt;
  return hash.result().toHex().toStdString();
}

// True when the record names no checksum we can check, or the file matches it.
bool matchesChecksum(const std::filesystem::path& file, const VioohCreativesAttributes* record) {
  if (record == nullptr) return true;
  const auto algorithm = checksumAlgorithm(record->checksum);
  if (!algorithm) return true;
  const auto digest = fileDigest(file, *algorithm);
  // A file that can't be read counts as a mismatch, unlike a record without a usable checksum,
  // which passes.
  if (!digest) return false;
  // The digest is lower case, so the record's text is lowered first; "AB12..." and "ab12..." are
  // the same checksum.
  return *digest == lowerAscii(*record->checksum);
}

// The stored creatives' "time" values, by local file.
std::map<std::string, std::string> readStoredTimes(const std::filesystem::path& file) {
  std::map<std::string, std::string> times;
  const auto text = readOwnFile(file, 16 * 1024 * 1024);
  if (!text) return times;
  // With exceptions turned off, broken JSON gives a discarded value, which is no object, and so
  // ends as an empty map like a missing file. cache() treats a file without an entry as fresh, so
  // losing this file does not by itself cause new downloads.
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) return times;
  for (const auto& [key, value] : json.items())
    if (value.is_string()) times[key] = value.get<std::string>();
  return times;
}

void writeStoredTimes(const std::filesystem::path& file, const std::map<std::string, std::string>& times) {
  // The replace handler keeps dump() from throwing on a path or time that is not valid UTF-8. A
  // failed write is logged and the job goes on, because the creative itself is already in place.
  if (auto failure = writeFileAtomically(
          file, nlohmann::json(times).dump(2, ' ', false, nlohmann::json::error_handler_t::replace))) {
    logCache("VIOOH: the times of the stored creatives could not be written: " + failure->reason);
  }
}

}  // namespace

VioohCreativeCache::VioohCreativeCache(const VioohEnvironment& env, QNetworkAccessManager& network)
    : env_(env), network_(network) {}

MediaTypeEnum VioohCreativeCache::mediaTypeForExtension(const std::string& extension) {
  if (extension.empty()) return MediaTypeEnum::NONE;
  static const QMimeDatabase db;
  // MatchExtension judges by the name alone, so no file called "x." has to exist: "png" becomes
  // "x.png" and gives image/png.
  const QMimeType type = db.mimeTypeForFile("x." + QString::fromStdString(extension), QMimeDatabase::MatchExtension);
  // The database answers an unknown extension with its default type rather than an invalid one, so
  // both are tested.
  if (!type.isValid() || type.isDefault()) return MediaTypeEnum::NONE;
  return vioohMediaTypeForMimeType(type.name().toStdString());
}

MediaTypeEnum VioohCreativeCache::mediaTypeByName(const QUrl& remote) {
  return mediaTypeForExtension(extensionOf(remote.path().toStdString()));
}

bool VioohCreativeCache::isStoredFile(const std::filesystem::path& file) { return isRegularFile(file); }

// ---- the serial job queue ----

void VioohCreativeCache::queue(Job job) {
  jobs_.push_back(std::move(job));
  // While a job runs, a new one is just appended, even when the running job queues it. On an idle
  // queue the job starts inside this call, before queue() returns.
  if (!jobRunning_) runNextJob();
}

void VioohCreativeCache::runNextJob() {
  if (jobs_.empty()) {
    jobRunning_ = false;
    return;
  }
  jobRunning_ = true;
  // The job is taken out of the deque before it runs, since it may append to the deque itself. It
  // must call its `finished` exactly once: without the call the queue stands still, and a second
  // call would let two jobs overlap.
  Job job = std::move(jobs_.front());
  jobs_.pop_front();
  QPointer<VioohCreativeCache> self(this);
  // Each job's end starts the next one in a turn of its own, so a chain of jobs that end at once
  // does not grow the stack.
  job([self] {
    if (!self) return;
    self->env_.timers->post([self] {
      if (self) self->runNextJob();
    });
  });
}

void VioohCreativeCache::cancel(std::function<void()> done) {
  // Set before queueing, so store and clean-up jobs that still wait end at once when their turn
  // comes. A download already running is not aborted; `done` runs after it, as the last job in
  // line at this moment.
  canceled_ = true;
  queue([done = std::move(done)](std::function<void()> finished) {
    if (done) done();
    finished();
  });
}

// ---- manifest, cache and clean-up ----

void VioohCreativeCache::refresh(const std::optional<std::string>& manifestTemplate) {
  if (!manifestTemplate) {
    logCache("VIOOH: no manifest URL is set; no creatives are fetched");
  } else {
    std::string refusal;
    const nlohmann::json data = env_.templateData ? env_.templateData() : nlohmann::json::object();
    // A manifest URL that does not render ends the refresh here: no request, no clean-up.
    vioohUrl_ = renderVioohURL(*manifestTemplate, data, &refusal, UnrenderedVioohURL::refused);
    if (!refusal.empty()) {
      logCache("VIOOH: the manifest URL is refused: " + refusal);
      return;
    }
  }
  // A canceled cache stops before the request, so refreshFinished is not emitted for this call.
  if (canceled_) return;
  QPointer<VioohCreativeCache> self(this);
  // By the time this continuation runs, manifestAnswered has queued the store jobs, so the two
  // jobs added here land behind them. When the manifest failed, `creatives_` still holds the last
  // good one and the list is built from that.
  requestTodaysCreatives([self] {
    if (!self) return;
    if (self->creatives_) {
      std::vector<std::filesystem::path> files;
      if (self->creatives_->attributes)
        for (const auto& [key, record] : *self->creatives_->attributes)
          if (record->localPath) files.push_back(*record->localPath);
      // An empty list is not the same as none: after a manifest without records, cleanUp removes
      // stored creatives, while with no list it leaves the files alone.
      self->todaysLocalFiles_ = std::move(files);
    }
    self->queue([self](std::function<void()> finished) {
      if (self && !self->canceled_) self->cleanUp();
      finished();
    });
    // A job of its own, so the signal comes after the downloads and the clean-up. It is emitted
    // even when some of those downloads failed.
    self->queue([self](std::function<void()> finished) {
      if (self) {
        self->refreshed_ = true;
        emit self->refreshFinished();
      }
      finished();
    });
  });
}

void VioohCreativeCache::requestTodaysCreatives(std::function<void()> then) {
  // With no URL the continuation still runs, so the refresh reaches its end and reports it.
  if (!vioohUrl_) {
    then();
    return;
  }
  QNetworkRequest request(*vioohUrl_);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setTransferTimeout(static_cast<int>(env_.manifestTimeout.count()));
  // Redirects are followed, but not from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = network_.get(request);
  const qint64 max = env_.maxManifestBytes;
  auto tooLarge = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, max, tooLarge](qint64 received, qint64 total) {
    // `total` is -1 when the server announces no length, so the bytes received are checked as
    // well. The flag tells the finished handler that the abort came from here, and the size is
    // logged instead of a general network error.
    if (received > max || total > max) {
      *tooLarge = true;
      reply->abort();
    }
  });
  QPointer<VioohCreativeCache> self(this);
  connect(reply, &QNetworkReply::finished, this, [self, reply, tooLarge, then = std::move(then)] {
    reply->deleteLater();
    if (!self) return;
    const std::string url = cacheUrlText(*self->vioohUrl_);
    if (*tooLarge) {
      logCache("failed to request todays creatives from " + url + " with error: the manifest is larger than " +
               std::to_string(self->env_.maxManifestBytes) + " bytes");
    } else {
      self->manifestAnswered(reply);
    }
    // Runs after a failure too; the clean-up and the end signal depend on it.
    then();
  });
}

void VioohCreativeCache::manifestAnswered(QNetworkReply* reply) {
  const std::string url = cacheUrlText(*vioohUrl_);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Status 0 means no HTTP answer came at all, so the network error is the thing to log. This and
  // the other early returns leave `creatives_` as it was.
  if (status == 0) {
    logCache("failed to request todays creatives from " + url + " with error: " + reply->errorString().toStdString());
    return;
  }
  if (status != 200) {
    logCache("error for request for viooh: " + url + ", statuscode: " + std::to_string(status));
    return;
  }
  const QByteArray body = reply->readAll();
  std::string failure;
  auto manifest =
      readVioohCreatives(std::string_view(body.constData(), static_cast<std::size_t>(body.size())), &failure);
  if (!manifest) {
    logCache("failed to request todays creatives from " + url + " with error: " + failure);
    return;
  }
  creatives_ = std::move(*manifest);
  if (!creatives_->attributes) return;
  for (const auto& [key, record] : *creatives_->attributes) {
    if (!record->path) continue;
    const QUrl remote = addressFromText(QString::fromStdString(*record->path));
    // The path is set before the file exists. refresh() collects these paths for the clean-up, so
    // a creative whose new download fails keeps its earlier file.
    if (env_.directory) record->localPath = vioohLocalFile(remote, *env_.directory);
    if (!record->localPath) {
      logCache("VIOOH: creative " + key +
               " is not stored: its URL is not an http or https URL with a host and a path "
               "inside the VIOOH folder: " +
               *record->path);
      continue;
    }
    cache(remote, record);
  }
}

void VioohCreativeCache::cache(const QUrl& remote, std::shared_ptr<VioohCreativesAttributes> record) {
  if (canceled_) return;
  QPointer<VioohCreativeCache> self(this);
  // The conditions are tested again inside the job, because it may run long after it was queued,
  // behind other downloads.
  queue([self, remote, record](std::function<void()> finished) {
    if (!self || self->canceled_ || !self->env_.directory) {
      finished();
      return;
    }
    const auto local = vioohLocalFile(remote, *self->env_.directory);
    if (!local) {
      finished();
      return;
    }
    if (isRegularFile(*local)) {
      bool fresh = matchesChecksum(*local, record.get());
      if (!fresh) logCache("VIOOH: the stored creative " + local->string() + " does not match its checksum");
      if (fresh && record && record->time) {
        const auto times = readStoredTimes(*self->env_.directory / kVioohStoredTimesFile);
        auto it = times.find(local->string());
        // A changed time means a new download even when the checksum fits: stored "A" against "B"
        // in the manifest is not fresh. No stored entry, or no time in the record, leaves the file
        // fresh.
        if (it != times.end() && it->second != *record->time) fresh = false;
      }
      if (fresh) {
        if (record) {
          record->localPath = *local;
          // No content type is kept with a stored file, so the type comes from the URL's extension
          // here, while download() takes it from the answer's header.
          record->type = mediaTypeForExtension(extensionOf(remote.path().toStdString()));
        }
        finished();
        return;
      }
    }
    self->download(remote, *local, record, false, std::move(finished));
  });
}

void VioohCreativeCache::download(const QUrl& remote, const std::filesystem::path& target,
                                  std::shared_ptr<VioohCreativesAttributes> record, bool secondTry,
                                  std::function<void()> finished) {
  const std::filesystem::path folder = target.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // A link placed on the way since the path was made is not followed.
  if (!env_.directory || vioohLocalFile(remote, *env_.directory) != target) {
    logCache("VIOOH: creative " + cacheUrlText(remote) + " is not stored: its folder leaves the VIOOH folder");
    finished();
    return;
  }
  // The temporary file lies in the target's folder, so moving it into place stays on one file
  // system. One left behind by a crash is not in the list of wanted files, so a later cleanUp with
  // a list removes it.
  std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  // mkstemp writes the real name over the X characters, which is why it gets the string's own
  // buffer and `temporary` is read from it afterwards.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    logCache("Error: " + std::string(std::strerror(errno)) + " while download for caching");
    finished();
    return;
  }
  const std::filesystem::path temporary = pattern;
  ::fchmod(fd, 0644);  // as every stored media file; mkstemp makes it private
  auto file = std::make_shared<QFile>();
  // AutoCloseHandle gives the descriptor to the QFile; when opening fails it is closed by hand
  // below.
  if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    std::filesystem::remove(temporary, ec);
    logCache("Error: " + file->errorString().toStdString() + " while download for caching");
    finished();
    return;
  }
  QNetworkRequest request(remote);
  // This limits the time without any data, not the whole download, so a slow but steady transfer
  // may take longer.
  request.setTransferTimeout(static_cast<int>(env_.downloadTimeout.count()));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = network_.get(request);
  // Caps what Qt holds in memory at 1 MiB; the readyRead handler empties it into the file.
  reply->setReadBufferSize(1 << 20);
  struct State {
    qint64 written = 0;
    qint64 sinceSpaceCheck = 0;
    std::string stop;  // why the download was stopped
  };
  auto state = std::make_shared<State>();
  const qint64 maxBytes = env_.maxCreativeBytes;
  const qint64 keepFree = env_.keepFreeBytes;
  // Gives -1 when the free space can't be found out; the callers then skip the space check rather
  // than stop the download.
  auto spaceLeft = [folder]() -> qint64 {
    std::error_code e;
    const auto space = std::filesystem::space(folder, e);
    return e ? -1 : static_cast<qint64>(space.available);
  };
  auto stopWith = [reply, state](std::string why) {
    // The first reason wins. It is stored before abort(), which can raise `finished` before it
    // returns, and that handler reads it.
    if (!state->stop.empty()) return;
    state->stop = std::move(why);
    reply->abort();
  };
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, keepFree, spaceLeft, stopWith] {
    // A missing length reads as 0 and passes both tests; the count in readyRead then sets the
    // limit. With 10 GB free, 3 GB to keep and an 8 GB file, 10 - 8 = 2 is below 3, so it stops
    // before the body is stored.
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (length > maxBytes) stopWith("it is larger than " + std::to_string(maxBytes) + " bytes");
    else if (length > 0 && spaceLeft() >= 0 && spaceLeft() - length < keepFree)
      stopWith("the disk would keep less than " + std::to_string(keepFree) + " bytes free");
  });
  connect(reply, &QNetworkReply::readyRead, reply, [reply, file, state, maxBytes, keepFree, spaceLeft, stopWith] {
    if (!state->stop.empty()) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) return;  // the body of a failure is not stored
    const QByteArray chunk = reply->readAll();
    state->written += chunk.size();
    state->sinceSpaceCheck += chunk.size();
    if (state->written > maxBytes) {
      stopWith("it is larger than " + std::to_string(maxBytes) + " bytes");
      return;
    }
    // The file system is asked again after every 8 MiB or more, not at each chunk, as other
    // writers may use up the disk during the download.
    if (state->sinceSpaceCheck >= 8 * 1024 * 1024) {
      state->sinceSpaceCheck = 0;
      const qint64 left = spaceLeft();
      if (left >= 0 && left < keepFree) {
        stopWith("the disk would keep less than " + std::to_string(keepFree) + " bytes free");
        return;
      }
    }
    if (file->write(chunk) != chunk.size()) stopWith("writing failed: " + file->errorString().toStdString());
  });
  QPointer<VioohCreativeCache> self(this);
  connect(reply, &QNetworkReply::finished, this,
          [self, reply, file, state, temporary, target, remote, record, secondTry,
           finished = std::move(finished)]() mutable {
            reply->deleteLater();
            std::error_code e;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 200 && state->stop.empty() && reply->error() == QNetworkReply::NoError) {
              // Bytes may still be buffered when the reply finishes; without this read the file
              // could lack its end.
              const QByteArray rest = reply->readAll();
              state->written += rest.size();
              if (file->write(rest) != rest.size())
                state->stop = "writing failed: " + file->errorString().toStdString();
            }
            // Closing flushes QFile's buffer, so the checksum below reads the whole file.
            file->close();
            auto fail = [&](const std::string& line) {
              std::filesystem::remove(temporary, e);
              logCache(line);
              finished();
            };
            if (!self) {
              std::filesystem::remove(temporary, e);
              return;
            }
            // Tested before the status and the reply's error: an abort of our own sets an error as
            // well, and its text would hide the real reason.
            if (!state->stop.empty()) {
              fail("VIOOH: creative " + cacheUrlText(remote) + " is not stored: " + state->stop);
              return;
            }
            if (status == 0) {
              fail("Error: " + reply->errorString().toStdString() + " while download for caching");
              return;
            }
            if (status != 200) {
              fail("error for request for " + cacheUrlText(remote) + ", statuscode: " + std::to_string(status));
              return;
            }
            // A status of 200 only says that the headers came; the connection may have broken
            // during the body.
            if (reply->error() != QNetworkReply::NoError) {
              fail("Error: " + reply->errorString().toStdString() + " while download for caching");
              return;
            }
            if (auto cut = cutShortOfAnnouncedLength(*reply, static_cast<std::uint64_t>(state->written))) {
              fail("VIOOH: creative " + cacheUrlText(remote) + " is not stored: " + *cut);
              return;
            }
            // Checked on the temporary file, so a mismatch never touches a copy already stored at
            // the target.
            if (!matchesChecksum(temporary, record.get())) {
              std::filesystem::remove(temporary, e);
              if (!secondTry) {
                logCache("VIOOH: creative " + cacheUrlText(remote) +
                         " does not match its checksum; it is fetched once more");
                // `finished` is handed on, not called, so the queue stays held until the second
                // try ends. That try passes true and can't start a third.
                self->download(remote, target, record, true, std::move(finished));
                return;
              }
              logCache("VIOOH: creative " + cacheUrlText(remote) + " does not match its checksum; it is not stored");
              finished();
              return;
            }
            if (auto failure = moveFileIntoPlace(temporary, target)) {
              fail("Error: " + failure->reason + " while download for caching");
              return;
            }
            const MediaTypeEnum kind =
                vioohMediaTypeForMimeType(reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString());
            if (record) {
              record->type = kind;
              record->localPath = target;
              const auto timesFile = *self->env_.directory / kVioohStoredTimesFile;
              // The map is read, changed and written back as a whole. That loses no entry because
              // downloads run one at a time in the queue.
              auto times = readStoredTimes(timesFile);
              // A record without a time also clears an older entry, which would otherwise be
              // compared with a later manifest's time although it belongs to a replaced file.
              if (record->time) times[target.string()] = *record->time;
              else times.erase(target.string());
              writeStoredTimes(timesFile, times);
            }
            emit self->creativeStored(QString::fromStdString(target.string()));
            finished();
          });
}

std::optional<std::filesystem::path> VioohCreativeCache::cachedFile(
    const QUrl& remote, const std::shared_ptr<VioohCreativesAttributes>& record) {
  if (!env_.directory) return std::nullopt;
  const auto local = vioohLocalFile(remote, *env_.directory);
  // Being there is enough here; checksum and time are compared in the job that cache() queues.
  if (local && isRegularFile(*local)) return local;
  // Each call for a missing file queues another job. Once the first has stored the file, the later
  // ones normally find it fresh and just fill in their record.
  cache(remote, record);
  return std::nullopt;
}

void VioohCreativeCache::cleanUp() {
  if (!env_.directory) return;
  const std::filesystem::path root = *env_.directory;
  // Both sides are compared as normalized text, so "a/./b.png" and "a/b.png" count as the same
  // file.
  std::vector<std::string> keep;
  if (todaysLocalFiles_)
    for (const auto& f : *todaysLocalFiles_) keep.push_back(f.lexically_normal().string());
  // Links are neither followed nor removed; only regular files go, then folders left empty.
  std::function<void(const std::filesystem::path&, bool)> walk = [&](const std::filesystem::path& p, bool top) {
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(p, ec).type();
    if (ec) return;
    if (type == std::filesystem::file_type::regular) {
      // Until a manifest has been read there is no list to judge by, so files stay and just empty
      // folders go.
      if (!todaysLocalFiles_) return;
      if (std::find(keep.begin(), keep.end(), p.lexically_normal().string()) != keep.end()) return;
      std::filesystem::remove(p, ec);
      return;
    }
    if (type != std::filesystem::file_type::directory) return;
    // The names are collected first, because removing entries while the iterator runs could make
    // it skip or repeat some.
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
      const auto name = it->path().filename().string();
      // These two names are spared directly in the root and nowhere deeper. They still count in
      // the is_empty test, so a root that holds one of them stays.
      if (top && (name == kVioohPendingPopsFile || name == kVioohStoredTimesFile)) continue;
      entries.push_back(it->path());
    }
    for (const auto& e : entries) walk(e, false);
    // Runs after the children, so empty folders go from the inside out in one pass: with
    // "a/b/x.png" unwanted, the file goes, then "b", then "a". The root itself may go too;
    // download() creates the folders again.
    if (std::filesystem::is_empty(p, ec) && !ec) std::filesystem::remove(p, ec);
  };
  walk(root, true);
}

}  // namespace oblanto
