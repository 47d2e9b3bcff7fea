/*
 * Keeps local copies of remote media and gives callers either the copy or the remote address.
 * cachedURL() queues a missing file on the serial chain, where download() writes a temporary file
 * while the network thread receives the body, then moves it to its final name. The job waits for
 * the transfer, so downloads and the clean-up started by startCleanup() never overlap. The two
 * threads share a Transfer, whose promise marks the end; without a cache directory every URL is
 * answered unchanged.
 */
#include "content/cache_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <string>

#include "base/atomic_file.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "content/model/cache_path.h"
#include "content/s3_downloader.h"
#include "core/files/hb_file_management_helper.h"
#include "core/network_thread.h"
#include "platform/network/answer_length.h"

namespace oblanto {

namespace fs = std::filesystem;

namespace {

std::int64_t availableSpace(const fs::path& folder) {
  std::error_code ec;
  const fs::space_info space = fs::space(folder, ec);
  // An unreadable file system counts as full, so downloads into it are refused.
  if (ec) return 0;
  return std::int64_t(space.available);
}

// Signed query tokens stay out of the logs, which travel to the server.
std::string forLog(const QUrl& url) {
  return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString().toStdString();
}

void report(const std::string& message) { DDLogCloud(message, LogLevel::notice); }

void reportFailure(const std::string& reason) { report("Error: " + reason + " while download for caching"); }

std::string spaceText(std::int64_t needed) { return "Not enough space, need " + std::to_string(needed) + "B to download"; }

// How one transfer ended: the reason it failed, or nothing.
struct Transfer {
  // Apart from moves, the network thread owns the result fields until the promise is set; the
  // waiting job reads them only after that.
  int fd = -1;
  std::int64_t written = 0;
  std::atomic<std::uint64_t> moves{0};  // chunks received so far, read by the waiting job
  std::optional<std::string> failure;
  std::optional<int> status;
  std::promise<void> ended;
  bool reported = false;

  void end() {
    // A promise can be set only once; a second set_value would throw.
    if (reported) return;
    reported = true;
    ended.set_value();
  }
};

bool writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    // write() may take only part of the bytes: if 10000 of 16384 are taken, the loop goes on with
    // the remaining 6384. An interrupted call is repeated.
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= n;
  }
  return true;
}

}  // namespace

CacheManager& CacheManager::shared() {
  // Lives for the whole run: a job still queued at the end is given up with the process.
  static CacheManager* manager = new CacheManager;
  return *manager;
}

CacheManager::CacheManager() : CacheManager(Environment{}) {}

// Fills the gaps of the environment with the real disk, clock and folder. If no folder is found,
// cacheDirectory_ stays empty and nothing is cached.
CacheManager::CacheManager(Environment environment)
    : env_(std::move(environment)),
      network_(std::make_unique<NetworkThread>(QStringLiteral("media-cache"))),
      serializer_("media-cache") {
  if (!env_.freeDiskSpace) env_.freeDiskSpace = availableSpace;
  if (!env_.now) env_.now = [] { return std::chrono::system_clock::now(); };
  if (env_.cacheDirectory) {
    cacheDirectory_ = env_.cacheDirectory;
  } else if (auto external = HBFileManagementHelper::directory("external",
                                                               HBFileManagementHelper::applicationSupportDirectory())) {
    cacheDirectory_ = *external / "cache";
  }
}

CacheManager::~CacheManager() {
  // Queued downloads need the network thread to finish, so it is stopped only after them.
  waitForQueuedJobs();
  network_->stop();
}

void CacheManager::waitForQueuedJobs() {
  // A job waiting for the end of its own chain would never return.
  if (serializer_.isCurrent()) return;
  // The chain runs in order, so this empty task is done only when everything queued before it is
  // done.
  serializer_.add([] {}).wait();
}

void CacheManager::startCleanup() {
  serializer_.add([this] {
    if (!cacheDirectory_) return;
    cleanDirectory(*cacheDirectory_);
  });
}

std::optional<fs::path> CacheManager::localPath(const QUrl& remote) const {
  if (!cacheDirectory_ || !remote.isValid()) return std::nullopt;
  // The parts stay percent-encoded, so a %2F in the path reaches cacheFilePath as %2F and not as a
  // slash.
  CacheURLParts parts{remote.scheme().toStdString(), remote.host(QUrl::FullyEncoded).toStdString(),
                      remote.path(QUrl::FullyEncoded).toStdString(), remote.query(QUrl::FullyEncoded).toStdString()};
  return cacheFilePath(*cacheDirectory_, parts);
}

QUrl CacheManager::localURL(const QUrl& remote) const {
  const auto path = localPath(remote);
  if (!path) return remote;
  return QUrl::fromLocalFile(QString::fromStdString(path->string()));
}

QUrl CacheManager::cachedURL(const QUrl& remote) {
  const auto path = localPath(remote);
  if (!path) return remote;  // played from where it is, nothing is written for it
  std::error_code ec;
  // A file under this name is complete, since download() moves it there only after a successful
  // transfer.
  if (fs::is_regular_file(*path, ec)) return QUrl::fromLocalFile(QString::fromStdString(path->string()));
  // Several asks before the file arrives queue several jobs; the later ones find the file and
  // return.
  serializer_.add([this, remote] { download(remote); });
  return remote;
}

void CacheManager::cleanDirectory(const fs::path& path) {
  std::error_code ec;
  // Links are not followed: a link ages like a file, and the folder it points to is not entered.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return;
  if (!fs::is_directory(status)) {
    deleteIfExpired(path);
    return;
  }
  // Temporaries of downloads cut short by a crash; nothing writes while the clean-up runs.
  removeAbandonedTemporaryFilesIn(path);
  // The entries are collected first because removing files during the iteration could disturb it.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  for (const fs::path& entry : entries) cleanDirectory(entry);
  std::error_code listError;
  // Runs after the children, so a folder emptied just now goes too, and its parent may follow.
  // This includes the cache folder itself, which download() creates again.
  if (fs::is_empty(path, listError) && !listError) fs::remove(path, listError);
}

void CacheManager::deleteIfExpired(const fs::path& file) {
  struct statx info {};
  if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0) return;
  // Not every file system keeps a creation date; a file without one ages by its last change.
  std::optional<std::int64_t> seconds;
  if ((info.stx_mask & STATX_BTIME) != 0) seconds = info.stx_btime.tv_sec;
  // The earlier of the two dates counts: a file created here on day 20 but last modified on day 5
  // ages from day 5.
  if ((info.stx_mask & STATX_MTIME) != 0 && (!seconds || info.stx_mtime.tv_sec < *seconds))
    seconds = info.stx_mtime.tv_sec;
  if (!seconds) return;
  const auto born = std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
  // Only younger files stay; at exactly 2592000 seconds a file is removed.
  if (env_.now() - born < kMaxAge) return;
  std::error_code ec;
  fs::remove(file, ec);
}

// Runs on the serial chain and blocks it until the transfer ends or is given up.
void CacheManager::download(const QUrl& remote) {
  const auto local = localPath(remote);
  if (!local) return;
  std::error_code ec;
  if (fs::exists(*local, ec)) return;  // an earlier job fetched it
  const fs::path folder = local->parent_path();
  fs::create_directories(folder, ec);

  // The temporary lies in the target's folder, so the final move stays within one file system.
  // mkostemp replaces the X's in this string, which then holds the real name for the later unlink
  // and move.
  std::string temporary = (folder / ("." + local->filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    reportFailure(std::string("cannot create a file in the cache: ") + std::strerror(errno));
    return;
  }
  ::fchmod(fd, HBFileManagementHelper::fileAttributes);

  // Shared with the network callbacks, because they may still use it after this job has given up
  // waiting.
  auto transfer = std::make_shared<Transfer>();
  transfer->fd = fd;
  std::future<void> ended = transfer->ended.get_future();
  const std::chrono::milliseconds timeout = env_.timeout;
  auto freeSpace = env_.freeDiskSpace;
  network_->post([this, remote, transfer, timeout, freeSpace, folder] {
    QNetworkAccessManager* manager = network_->manager();
    if (manager == nullptr) {
      transfer->failure = "the player is shutting down";
      // Without this the job would sit out its whole wait for a transfer that never began.
      transfer->end();
      return;
    }
    QNetworkRequest request(remote);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager->get(request);

    // A stall limit: a large file on a slow link takes as long as it takes, as long as bytes come.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, transfer, timeout] {
      // The first reason is kept. It is set before abort(), because the finished handler would
      // otherwise record the general error of the abort.
      if (!transfer->failure) transfer->failure = "The request timed out after " + std::to_string(timeout.count() / 1000) + " s";
      reply->abort();
    });
    deadline->start(timeout);
    QObject::connect(reply, &QNetworkReply::downloadProgress, deadline, [deadline, transfer, timeout] {
      // One signal feeds both watchers: the counter keeps the job waiting, and the restarted timer
      // keeps the reply alive.
      transfer->moves.fetch_add(1, std::memory_order_relaxed);
      deadline->start(timeout);
    });

    auto fail = [reply, transfer](std::string reason) {
      if (!transfer->failure) transfer->failure = std::move(reason);
      reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer, fail, freeSpace, folder] {
      const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      if (!status.isValid()) return;
      const int code = status.toInt();
      if (code >= 300 && code < 400) return;  // the redirect is followed
      // Redirects have returned above, so this is the status of the final answer.
      transfer->status = code;
      if (code != 200) {
        // No failure is set here: the status alone tells the job what to report.
        reply->abort();
        return;
      }
      const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
      if (length.isValid()) {
        const std::int64_t needed = length.toLongLong() + S3Downloader::kSpaceMargin;
        // The space must exceed the need; an equal amount is refused.
        if (!(needed < freeSpace(folder))) fail(spaceText(needed));
      }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, fail, freeSpace, folder] {
      // The body of an error page or of an already failed transfer must not reach the file.
      if (transfer->failure || transfer->status.value_or(0) != 200) return;
      const QByteArray bytes = reply->readAll();
      // The announced length may be missing or wrong: the margin is kept while the body streams.
      const std::int64_t chunk = bytes.size();
      if (!(chunk + S3Downloader::kSpaceMargin < freeSpace(folder))) {
        // The message names the total: bytes already written, this chunk and the margin.
        fail(spaceText(transfer->written + chunk + S3Downloader::kSpaceMargin));
        return;
      }
      if (!writeAll(transfer->fd, bytes)) {
        fail(std::string("cannot write the cache file: ") + std::strerror(errno));
        return;
      }
      transfer->written += bytes.size();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, transfer] {
      reply->deleteLater();
      // A missing status counts as 200 here, so an error before any answer is recorded, while the
      // abort after a 404 is not.
      if (!transfer->failure && transfer->status.value_or(200) == 200 && reply->error() != QNetworkReply::NoError)
        transfer->failure = reply->errorString().toStdString();
      if (!transfer->failure && transfer->status.value_or(0) == 200) {
        // Takes what arrived after the last readyRead. written does not include these bytes, so
        // they are added for the length check.
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty() && !writeAll(transfer->fd, rest))
          transfer->failure = std::string("cannot write the cache file: ") + std::strerror(errno);
        else
          transfer->failure =
              cutShortOfAnnouncedLength(*reply, static_cast<std::uint64_t>(transfer->written + rest.size()));
      }
      // Comes last, because it wakes the job, which then closes the descriptor.
      transfer->end();
    });
  });

  // The transfer ends by itself within the time-out of silence; the margin covers a busy network
  // thread. While bytes keep coming, so does the wait.
  std::uint64_t seen = 0;
  bool endedInTime = false;
  for (;;) {
    // With the default time-out a round lasts 90 seconds. If the counter went from 0 to 12,
    // another round follows; if it still stands at 12 after that, the job gives up.
    if (ended.wait_for(timeout + std::chrono::seconds(30)) == std::future_status::ready) {
      endedInTime = true;
      break;
    }
    const std::uint64_t moves = transfer->moves.load(std::memory_order_relaxed);
    if (moves == seen) break;
    seen = moves;
  }
  if (!endedInTime) {
    // The reply still holds the descriptor: leave it to the reply's end and give up here.
    LOG_WARNING("the cache download of {} did not end in time", forLog(remote));
    return;
  }
  ::close(fd);
  // Covers failures with status 200 or with no status; another status is reported below by its
  // code.
  if (transfer->failure && transfer->status.value_or(200) == 200) {
    ::unlink(temporary.c_str());
    reportFailure(*transfer->failure);
    return;
  }
  if (transfer->status.value_or(0) != 200) {
    ::unlink(temporary.c_str());
    if (transfer->status)
      report("error for request for " + forLog(remote) + ", statuscode: " + std::to_string(*transfer->status));
    else
      reportFailure(transfer->failure.value_or("no answer"));
    return;
  }
  // Only a complete transfer gets here, and only now does the file become visible to cachedURL().
  if (auto failed = moveFileIntoPlace(temporary, *local)) reportFailure(failed->reason);
}

}  // namespace oblanto
