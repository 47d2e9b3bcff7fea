/*
 * Brings one content group from the object store to the player: create() settles the location, the
 * credentials and the folders, and startDownload() queues download() on the shared chain. A run
 * notes the remote time stamp, plans from the listing, fetches into the sync folder, checks the
 * time stamp again and only then moves the files live. Transfer callbacks arrive on the client's
 * threads and leave their errors in `downloadAsyncError_`, where the waiting run picks them up.
 * handleFailure() then either starts a delayed new run or makes the final report. The state shared
 * between these threads is guarded by `mutex_`.
 */
#include "content/s3_downloader.h"

#include <cmath>
#include <fstream>

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "base/logging/own_file.h"
#include "base/serial_executor.h"
#include "content/local_reconciliation.h"
#include "content/model/bucket_name.h"
#include "content/model/object_key_path.h"

namespace oblanto {

namespace fs = std::filesystem;

namespace {

// Status reports leave in the order they were made, one at a time, for every downloader.
SerialExecutor& reportQueue() {
  static SerialExecutor queue("download-reports");
  return queue;
}

// Downloaders end on a thread of their own: never on the object-store client's network thread
// (whose callbacks may hold the last reference) nor on the task handler's actor.
SerialExecutor& reaper() {
  static SerialExecutor queue("downloader-reaper");
  return queue;
}

// The space an unprivileged writer may still use; 0 when the folder cannot be asked.
std::int64_t availableSpace(const fs::path& folder) {
  std::error_code ec;
  const fs::space_info space = fs::space(folder, ec);
  // With 0 as the answer, the space check in download() refuses to fetch.
  if (ec) return 0;
  return std::int64_t(space.available);
}

// ETags come with their quotation marks as part of the value: "\"abc\"" becomes "abc" for the
// request header.
std::string withoutQuotes(std::string text) {
  std::erase(text, '"');
  return text;
}

}  // namespace

// Does all the setup that can fail for good and returns a text in that case; no file is fetched
// here. It may ask the management server, so it can block.
std::variant<std::shared_ptr<S3Downloader>, std::string> S3Downloader::create(const ContentDownloadTask& task,
                                                                              Environment env) {
  // The id becomes a folder below both the sync and the live root, so it is checked before a path
  // is built from it.
  if (!isSafeFolderName(task.taskid)) return std::string("content group id is not usable as a folder name");
  // Fills in only what the caller left empty. The two lambdas below copy `management`, because
  // `env` itself is moved away further down.
  if (!env.delays) env.delays = &DelayRunner::shared();
  if (!env.chain) env.chain = &SerialTasks::contentDownloads();
  if (!env.clock) env.clock = &SystemClock::shared();
  if (!env.freeDiskSpace) env.freeDiskSpace = availableSpace;
  if (!env.connect) {
    env.connect = [context = env.management](const std::string& taskid) { return connectContentGroup(taskid, context); };
  }
  if (!env.credentials) {
    env.credentials = [context = env.management](const std::string& taskid)
        -> std::variant<std::shared_ptr<S3CredentialsProvider>, std::string> {
      auto made = AWSTempCredentialProvider::create("contentgroup", taskid, false, context);
      if (auto* error = std::get_if<std::string>(&made)) return *error;
      return std::shared_ptr<S3CredentialsProvider>(std::get<std::shared_ptr<AWSTempCredentialProvider>>(made));
    };
  }

  // The deleter applies to the early returns below as well. A half-built downloader has no client
  // yet, which the destructor copes with.
  std::shared_ptr<S3Downloader> self(new S3Downloader(), [](S3Downloader* d) { reaper().post([d] { delete d; }); });
  self->env_ = std::move(env);
  self->progress_.startRun(self->env_.clock->now());
  self->lastActivity_ = std::chrono::steady_clock::now();

  const auto& definition = task.definition;
  GroupLocation location;
  // The task's own location counts only when all three parts are there; if one is missing, the
  // whole location comes from connect().
  if (definition.folder && definition.region && definition.bucket) {
    location = {*definition.region, *definition.folder, *definition.bucket};
  } else {
    auto connected = self->env_.connect(task.taskid);
    if (auto* error = std::get_if<std::string>(&connected)) return *error;
    location = std::get<GroupLocation>(connected);
  }
  if (!isValidBucketName(location.bucket)) {
    LOG_ERROR("content group {} names a bucket that is no valid bucket name", task.taskid);
    return std::string("the object store's bucket name is not valid");
  }
  // The slash closes the listing prefix: "news/" does not match the keys of a neighbour called
  // "news2". It also lets key names such as "timestamp" be appended directly.
  self->folder_ = location.folder + "/";
  self->bucket_ = location.bucket;
  // A plain substring test. For a folder that contains "edit", both time stamp checks are skipped.
  self->live_ = self->folder_.find("edit") == std::string::npos;
  self->force_ = definition.force.value_or(false);
  self->task_ = task;

  auto provider = self->env_.credentials(task.taskid);
  if (auto* error = std::get_if<std::string>(&provider)) return *error;

  // The region goes into the host name and into the signature, so it is narrowed to the two known
  // values: "us-east-1" becomes "eu-central-1", with a warning.
  self->region_ = location.region == "eu-west-1" ? "eu-west-1" : "eu-central-1";
  if (location.region != "eu-west-1" && location.region != "eu-central-1")
    LOG_WARNING("content group {} names the region \"{}\"; using eu-central-1", task.taskid, location.region);
  S3ServiceConfiguration configuration;
  configuration.region = self->region_;
  configuration.credentialsProvider = std::get<std::shared_ptr<S3CredentialsProvider>>(provider);
  configuration.endpoint = self->env_.s3Endpoint;
  configuration.idleTimeout = self->env_.s3IdleTimeout;
  configuration.clock = self->env_.clock;
  self->s3_ = std::make_unique<S3Client>(std::move(configuration));

  auto sync = self->env_.syncFolder ? self->env_.syncFolder() : std::nullopt;
  if (!sync) {
    LOG_ERROR("Couldn't get localSync Path");
    return std::string("Couldn't get localSync Path");
  }
  auto liveFolder = self->env_.liveFolder ? self->env_.liveFolder() : std::nullopt;
  if (!liveFolder) {
    LOG_ERROR("Couldn't get localLive Path");
    return std::string("Couldn't get localLive Path");
  }
  // Both folders end in the task id, so the files of different groups do not mix.
  self->syncURL_ = *sync / task.taskid;
  self->liveURL_ = *liveFolder / task.taskid;
  return self;
}

// The client goes first, while the other members still exist. It cancels what is running, and
// those callbacks do nothing, since their weak pointers can no longer be locked.
S3Downloader::~S3Downloader() { s3_.reset(); }

std::int64_t S3Downloader::failCounter() const {
  std::lock_guard lock(mutex_);
  return failCounter_;
}

// Counts the entries of `taskList_`, including one whose transfer is just being started.
std::size_t S3Downloader::transfersInFlight() const {
  std::lock_guard lock(mutex_);
  return taskList_.size();
}

std::size_t S3Downloader::peakTransfersInFlight() const {
  std::lock_guard lock(mutex_);
  return peakInFlight_;
}

// Five seconds of delay for each failure so far: 0 runs at once, 3 waits 15 seconds. The lambdas
// hold a strong reference, which keeps the downloader alive until its turn in the chain. Must not
// be called with `mutex_` held, since failCounter() locks it.
void S3Downloader::startDownload() {
  auto self = shared_from_this();
  std::chrono::milliseconds delay{std::chrono::seconds(failCounter() * 5)};
  auto queue = [self] { self->env_.chain->add([self] { self->download(); }); };
  if (delay >= std::chrono::seconds(1)) env_.delays->after(delay, queue);
  else queue();
}

// Collects the ids under the lock and ends the transfers after releasing it, as their callbacks
// need `mutex_` too. The entries stay in `taskList_` until onTransferEnded() removes them.
void S3Downloader::cancelDownloads() {
  std::vector<S3Client::TransferId> running;
  {
    std::lock_guard lock(mutex_);
    for (auto& [localId, entry] : taskList_) {
      if (entry.id != 0) running.push_back(entry.id);
      else entry.cancelRequested = true;  // not started yet: cancelled as soon as it is
    }
  }
  for (auto id : running) s3_->completeWithError(id, "stuck download cancelled");
}

void S3Downloader::cancelForGood(const std::string& reason) {
  {
    std::lock_guard lock(mutex_);
    // Overwrites an earlier error, unlike recordFailure(). The failures of the transfers cancelled
    // next would ask for a retry, but they find this error in place and leave it.
    downloadAsyncError_ = DownloadError{reason, false};
  }
  cancelDownloads();
}

// One complete run, on the shared chain. Whatever goes wrong is thrown and handled at the end, so
// a step begins only when the ones before it have succeeded.
void S3Downloader::download() {
  std::optional<DownloadError> pending;
  {
    std::lock_guard lock(mutex_);
    // An error left while the run was still waiting, for instance by cancelForGood(), ends it
    // before any work. The swap also clears it, so that it is handled once.
    pending.swap(downloadAsyncError_);
  }
  if (pending) {
    handleFailure(*pending);
    return;
  }
  try {
    std::string description;
    {
      std::lock_guard lock(mutex_);
      description = task_.toJson().dump();
    }
    LOG_INFO("Starting Downloadprocess for task: {}", description);
    downloadStatus("starting downloader", std::nullopt, 0, 0, 0);
    std::error_code ec;
    fs::create_directories(syncURL_, ec);
    fs::create_directories(liveURL_, ec);

    downloadStatus("Comparing timestamps", std::nullopt, 0, 0, 0);
    // Whatever fails here is taken as content that is still being distributed and is tried again,
    // even a 404 for the time stamp, which would otherwise end the task.
    try {
      compareTimeStamps(liveURL_ / "timestamp");
    } catch (...) {
      throw DownloadError{"No content available, waiting for distribution to finish", true};
    }

    downloadStatus("creating downloadList", std::nullopt, 0, 0, 0);
    DownloadPlan plan = createDownloadList();
    {
      std::lock_guard lock(mutex_);
      task_.progress.bytesTotal = plan.fetchBytes;
      task_.progress.bytesContentgroupTotal = plan.groupBytes;
    }

    // With nothing to fetch, the run still deletes and publishes, so files that an earlier run
    // left in the sync folder reach the live folder.
    if (!plan.toFetch.empty()) {
      const std::int64_t needed = plan.fetchBytes + kSpaceMargin;
      // Free space must be greater than the need plus the margin; exactly equal is refused. There
      // is no retry, as waiting alone does not free space.
      if (!(needed < env_.freeDiskSpace(liveURL_.parent_path())))
        throw DownloadError{"Not enough space, need " + std::to_string(needed) + "B to download", false};
      downloadStatus("downloadlist created, starting download", std::nullopt, 0, 0, 0);
      downloadFiles(plan);
      LOG_INFO("last timestamp check");
      // Catches content that changed during the fetch. It must stay ahead of the deletion and the
      // move, so that a mixed state does not go live.
      checkLastTimestamp();
    }

    LOG_INFO("moving files");
    // Deletion waits until the downloads have succeeded; a failed fetch leaves the old files where
    // they are.
    deleteFiles(plan.toDelete);
    auto published = moveSyncToLive(syncURL_, liveURL_);
    if (!published.enumerated) throw DownloadError{"Could not instantiate enumerator", true};
    if (!published.failures.empty()) {
      for (const auto& failure : published.failures) LOG_ERROR("could not publish {}", failure);
      throw DownloadError{"could not move " + std::to_string(published.failures.size()) + " files into the live folder",
                          true};
    }

    downloadStatus("Done syncing and copying", std::nullopt, 0, 100, 1);
    // The reload comes after the move, so that the player finds the new files in place.
    if (env_.reloader) env_.reloader->reloadContent();
  } catch (const DownloadError& error) {
    handleFailure(error);
  } catch (const S3Failure& failure) {
    // Transport trouble, time-outs, server errors and refused credentials pass; try again.
    if (failure.error.transient()) handleFailure(DownloadError{failure.error.description, true});
    else downloadStatus("unknown error " + failure.error.description, std::nullopt, 0, 0, 2);
  } catch (const std::exception& e) {
    downloadStatus(std::string("unknown error ") + e.what(), std::nullopt, 0, 0, 2);
  }
}

// Decides between another run and the final report. The lock is released before downloadStatus()
// and startDownload(), which take it themselves.
void S3Downloader::handleFailure(const DownloadError& error) {
  std::int64_t counter = 0;
  bool retry = false;
  {
    std::lock_guard lock(mutex_);
    // The limit is tested before the counter is raised, so the counter can reach kFailMax + 1. The
    // first failure makes it 1 and waits 5 seconds, the second 10. download() does not set it back
    // when a run gets further.
    if (error.retry && failCounter_ <= kFailMax) {
      retry = true;
      counter = ++failCounter_;
      progress_.reset();
    }
  }
  if (retry) {
    downloadStatus("Error while downloading " + error.error + ", restarting download in " +
                       std::to_string(counter * 5) + "s",
                   std::nullopt, 0, 0, 0);
    startDownload();
  } else {
    downloadStatus("Download failed: " + error.error, std::nullopt, 0, 0, 2);
  }
}

// The comparison only chooses a log line; the run continues the same way in each case. What
// matters later is `cachedTimestamp_`, which checkLastTimestamp() compares with.
void S3Downloader::compareTimeStamps(const fs::path& local) {
  if (!live_) return;
  auto answer = s3_->getObject(bucket_, folder_ + "timestamp");
  if (answer.error) throw S3Failure{*answer.error};
  {
    std::lock_guard lock(mutex_);
    cachedTimestamp_ = answer.body;
  }
  // The bucket's time stamp is a short text.
  auto localCopy = readOwnFile(local, 64 * 1024);
  if (!localCopy) LOG_INFO("No local Timestamp found, downloading content...");
  else if (*localCopy == answer.body) LOG_INFO("Timestamp is the same in local and S3, checking only xml files");
  else LOG_INFO("Timestamp in S3 is different from local, downloading content");
}

void S3Downloader::checkLastTimestamp() {
  if (!live_) return;
  auto answer = s3_->getObject(bucket_, folder_ + "timestamp");
  if (answer.error) {
    // A time stamp that has vanished means the content is being replaced. A plain 404 is not
    // transient and would end the task, so it is turned into an error that allows a retry.
    if (answer.error->kind == S3Error::Kind::http && answer.error->httpStatus == 404)
      throw DownloadError{"local and remote timestamp are not identical", true};
    throw S3Failure{*answer.error};
  }
  std::lock_guard lock(mutex_);
  if (!cachedTimestamp_ || *cachedTimestamp_ != answer.body)
    throw DownloadError{"local and remote timestamp are not identical", true};
}

// Collects the listing page by page. The page limit ends the loop if a store keeps announcing more
// without end.
std::vector<S3Object> S3Downloader::listObjects() {
  std::vector<S3Object> objects;
  S3Client::ListObjectsRequest request{bucket_, folder_, std::nullopt, std::nullopt, std::nullopt};
  for (int page = 0; page < 100'000; ++page) {
    auto answer = s3_->listObjectsV2(request);
    if (answer.error) throw S3Failure{*answer.error};
    for (auto& object : answer.page.objects) objects.push_back(std::move(object));
    if (!answer.page.isTruncated) return objects;
    // The next page starts after the last key; the store's token where it gives one.
    if (answer.page.nextContinuationToken) {
      // Token and start key exclude each other in the next request: setting one clears the other,
      // so no stale position is sent along.
      request.continuationToken = answer.page.nextContinuationToken;
      request.startAfter.reset();
    } else if (!answer.page.objects.empty() && objects.back().key) {
      request.startAfter = objects.back().key;
      request.continuationToken.reset();
    } else {
      throw DownloadError{"the object listing made no progress", true};
    }
  }
  throw DownloadError{"the object listing made no progress", true};
}

// The plan sees the files of both folders, so it can take into account what an earlier,
// interrupted run already fetched into the sync folder.
DownloadPlan S3Downloader::createDownloadList() {
  LOG_VERBOSE("create download list");
  DownloadPlanInput input;
  input.listing = listObjects();
  input.localFiles = getLocalFiles(syncURL_);
  auto liveFiles = getLocalFiles(liveURL_);
  input.localFiles.insert(input.localFiles.end(), liveFiles.begin(), liveFiles.end());
  input.syncRoot = syncURL_;
  input.liveRoot = liveURL_;
  input.folder = folder_;
  input.force = force_;
  auto plan = createDownloadPlan(input, readLocalFileInfo);
  for (const auto& key : plan.refusedKeys) LOG_ERROR("object key {} leaves the content group's folder: skipped", key);
  for (const auto& planned : plan.toFetch) LOG_DEBUG("adding {} to downloadList", *planned.object.key);
  return plan;
}

// Waits until `done` holds, with two stages against a hang: after `transferStallLimit` without
// activity the transfers are cancelled, and 30 seconds later they are abandoned. It is entered and
// left with `lock` held, and `done` is evaluated under it.
void S3Downloader::waitForTransfers(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
  bool cancelled = false;
  std::chrono::steady_clock::time_point cancelledAt{};
  while (!done()) {
    // The half-second limit is needed because stalled transfers send no notification; without it
    // the checks below would not run.
    transfersChanged_.wait_for(lock, std::chrono::milliseconds(500));
    if (done()) return;
    auto now = std::chrono::steady_clock::now();
    if (!cancelled && now - lastActivity_ > env_.transferStallLimit) {
      LOG_WARNING("transfers of {} made no progress: cancelling them", task_.taskid);
      cancelled = true;
      cancelledAt = now;
      // cancelDownloads() locks `mutex_` itself and would deadlock if it were still held here.
      lock.unlock();
      cancelDownloads();
      lock.lock();
    } else if (cancelled && now - cancelledAt > std::chrono::seconds(30)) {
      // Transfers that do not even end when cancelled are given up, so the chain goes on.
      LOG_ERROR("transfers of {} did not end: giving up on them", task_.taskid);
      if (!downloadAsyncError_) downloadAsyncError_ = DownloadError{"stuck download cancelled", true};
      // Callbacks that arrive later find no entry, and erasing a missing one does no harm.
      taskList_.clear();
      return;
    }
  }
}

void S3Downloader::downloadFiles(const DownloadPlan& plan) {
  {
    std::lock_guard lock(mutex_);
    progress_.startRun(env_.clock->now());
    // Restarts the stall clock, so that the time spent on listing and planning does not count as a
    // stall.
    lastActivity_ = std::chrono::steady_clock::now();
  }
  for (const auto& planned : plan.toFetch) {
    {
      std::lock_guard lock(mutex_);
      // After a failure no further file is started; the wait below the loop lets the running ones
      // end.
      if (downloadAsyncError_) break;
    }
    downloadFile(planned, plan.fetchBytes);
    // Up to six at once: five holding a permit and the one just started.
    std::unique_lock lock(mutex_);
    waitForTransfers(lock, [this] { return taskList_.size() <= kTransferPermits || downloadAsyncError_.has_value(); });
  }
  std::unique_lock lock(mutex_);
  // The run waits for the last transfer even after an error, so that a retry does not start while
  // old transfers still write into the sync folder.
  waitForTransfers(lock, [this] { return taskList_.empty(); });
  if (downloadAsyncError_) {
    auto failure = *downloadAsyncError_;
    // Cleared before throwing; otherwise the next run would take it for a pending error and fail
    // at once.
    downloadAsyncError_.reset();
    throw DownloadError{failure.error, failure.retry};
  }
}

// Handles one planned object. Folders and empty objects are finished before this returns; for
// others it only starts the transfer, and onTransferEnded() does the rest.
void S3Downloader::downloadFile(const PlannedObject& planned, std::int64_t bytesTotal) {
  const auto& object = planned.object;
  if (!object.key || !object.size || !object.eTag)
    throw DownloadError{"Failed to get all informations for download", true};
  const fs::path target = syncURL_ / planned.relative;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (planned.isFolder) {
    fs::create_directories(target, ec);
    return;
  }
  if (*object.size == 0) {
    // Nothing to transfer: the empty file is made here, complete, with the object's date.
    fs::path partial = target.parent_path() / ("." + target.filename().string() + ".part-empty");
    { std::ofstream(partial, std::ios::binary | std::ios::trunc); }  // no bytes: only its date is set
    // Date and ETag are set on the part file, so the target already has both when it appears under
    // its final name.
    if (object.lastModified) setModificationDate(partial, *object.lastModified);
    setFetchedETag(partial, *object.eTag);
    // A returned value is the failure, so entering this branch means the file was not placed.
    if (moveFileIntoPlace(partial, target)) {
      recordFailure("download of " + target.string() + " failed: could not create the file", true);
    }
    return;
  }
  // The client puts a file at `target` only on success, so after a failed transfer no older
  // version remains there.
  fs::remove(target, ec);

  std::uint64_t localId;
  {
    std::lock_guard lock(mutex_);
    localId = nextLocalId_++;
    // The entry must exist before download() is called, as callbacks may arrive before that call
    // returns. Its id stays 0 until then, which cancelDownloads() recognises.
    taskList_[localId] = TransferEntry{};
    peakInFlight_ = std::max(peakInFlight_, taskList_.size());
  }
  // The downloader owns the client and the client holds the callbacks; strong references in them
  // would keep the downloader alive through its own transfers.
  std::weak_ptr<S3Downloader> weak = weak_from_this();
  auto start = s3_->download(
      bucket_, *object.key, target, {{"cacheIdentifier", withoutQuotes(*object.eTag)}},
      [weak, localId, bytesTotal](S3Client::TransferId, std::int64_t received, std::int64_t) {
        if (auto self = weak.lock()) self->reportProgress(localId, received, bytesTotal);
      },
      [weak, localId, target, planned, bytesTotal](S3Client::TransferId, std::optional<S3Error> error) {
        if (auto self = weak.lock()) self->onTransferEnded(localId, target, planned, bytesTotal, error);
      });
  if (start.error) {
    LOG_ERROR("download of {} failed: {}", target.string(), start.error->description);
    // Stands before the lock because recordFailure() takes `mutex_` too. The completion does not
    // run for a transfer that was not started, so the entry is removed here.
    recordFailure(start.error->description, true);
    std::lock_guard lock(mutex_);
    taskList_.erase(localId);
    transfersChanged_.notify_all();
    return;
  }
  bool cancelNow = false;
  {
    std::lock_guard lock(mutex_);
    auto entry = taskList_.find(localId);
    // A short transfer may have ended already, and its entry is then gone.
    if (entry != taskList_.end()) {
      entry->second.id = start.id;
      // Picks up a cancellation that came between creating the entry and learning the client's id.
      cancelNow = entry->second.cancelRequested;
    }
  }
  if (cancelNow) s3_->completeWithError(start.id, "stuck download cancelled");
}

// Completion of one transfer. The entry is removed last: once `taskList_` is empty the run goes on
// to publish, so date, ETag and a possible error must be recorded by then.
void S3Downloader::onTransferEnded(std::uint64_t localId, const fs::path& target, const PlannedObject& planned,
                                   std::int64_t bytesTotal, const std::optional<S3Error>& error) {
  if (!error) {
    // Reports the full size, so that the object counts as complete whatever the last progress
    // signal said.
    reportProgress(localId, *planned.object.size, bytesTotal);
    if (planned.object.lastModified) setModificationDate(target, *planned.object.lastModified);
    if (planned.object.eTag) setFetchedETag(target, *planned.object.eTag);
  } else {
    LOG_ERROR("download of {} failed: {}", target.string(), error->description);
    recordFailure(error->description, true);
  }
  std::lock_guard lock(mutex_);
  taskList_.erase(localId);
  lastActivity_ = std::chrono::steady_clock::now();
  transfersChanged_.notify_all();
}

void S3Downloader::recordFailure(const std::string& text, bool retry) {
  std::lock_guard lock(mutex_);
  // The first failure is kept, as later ones often only follow from it. The notification wakes the
  // run, so that it stops starting files.
  if (!downloadAsyncError_) downloadAsyncError_ = DownloadError{text, retry};
  transfersChanged_.notify_all();
}

// Each sign of progress resets the stall clock, whether or not a report comes out of it. The
// report is sent after the lock is released, because downloadStatus() locks `mutex_` again.
void S3Downloader::reportProgress(std::uint64_t localId, std::int64_t received, std::int64_t bytesTotal) {
  std::optional<ProgressReport> report;
  {
    std::lock_guard lock(mutex_);
    lastActivity_ = std::chrono::steady_clock::now();
    report = progress_.update(localId, received, bytesTotal, env_.clock->now());
  }
  if (report)
    downloadStatus(report->message, report->speed, report->finishTime.value_or(std::nan("")), report->percent, 0);
}

// Updates the task under the lock and queues a copy of it, so the sink sees the values of this
// moment and not those of a later change.
void S3Downloader::downloadStatus(const std::string& message, std::optional<double> speed, double eta,
                                  std::int64_t percentage, std::int64_t taskdone) {
  std::shared_ptr<ContentDownloadTask> copy;
  {
    std::lock_guard lock(mutex_);
    if (finalReported_) return;  // nothing changes a task after its final report
    if (taskdone != kTaskOpen) finalReported_ = true;
    task_.progress.bytesDownloaded = progress_.downloadedBytes();
    // Without a speed the last one stays in the task. Values are rounded to whole numbers: 1536.7
    // becomes "1537".
    if (speed) task_.progress.downloadSpeed = fmt::format("{:.0f}", *speed);
    // Fractions are cut off: 12.9 becomes 12.
    if (std::isfinite(eta)) task_.progress.downloadETA = std::int64_t(std::trunc(eta));
    else task_.progress.downloadETA.reset();
    task_.progress.percent = percentage;
    copy = std::make_shared<ContentDownloadTask>(task_);
  }
  // Sink, display and task copy are captured by value, so the report can still go out after the
  // downloader is gone.
  reportQueue().post([copy, message, taskdone, sink = env_.sink, display = env_.display, percentage] {
    if (taskdone == kTaskFailed) LOG_ERROR("{}", message);
    else LOG_VERBOSE("{}", message);
    if (display) display->setDownloadProgress(double(percentage) / 100.0);
    if (!sink) return;
    sink->reportTaskStatus(*copy, message, taskdone);
    // Comes after the final status, so the sink has that report before it is told to remove the
    // downloader.
    if (taskdone != kTaskOpen) sink->removeDownloader(copy->taskid);
  });
}

}  // namespace oblanto
