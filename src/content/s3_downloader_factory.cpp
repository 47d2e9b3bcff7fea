/*
 * Links a task handler and an S3Downloader in both directions: Handle passes the handler's start
 * and cancel calls down, HandlerSink carries status messages back up. create() joins the two
 * around a new downloader, using a copy of the stored environment. playerEnvironment() prepares
 * such an environment for a running player, leaving the sink to create().
 */
#include "content/s3_downloader_factory.h"

#include "core/files/hb_file_management_helper.h"
#include "tasks/hb_task_handler.h"

namespace oblanto {

namespace {

// The downloader's reports; a cycle still running when the handler is gone reports to no one.
class HandlerSink final : public DownloadStatusSink {
 public:
  explicit HandlerSink(std::shared_ptr<HBTaskHandler::StatusReporter> reporter) : reporter_(std::move(reporter)) {}
  void reportTaskStatus(const ContentDownloadTask& task, const std::string& message, std::int64_t taskdone) override {
    reporter_->reportTaskStatus(task, message, taskdone);
  }
  void removeDownloader(const std::string& taskid) override { reporter_->removeDownloader(taskid); }

 private:
  // Shares ownership of the reporter and holds no reference to the handler, so a late report still
  // has an existing object to call.
  std::shared_ptr<HBTaskHandler::StatusReporter> reporter_;
};

// The handler's view of one downloader.
class Handle final : public ContentDownloader {
 public:
  explicit Handle(std::shared_ptr<S3Downloader> downloader) : downloader_(std::move(downloader)) {}
  void startDownload() override { downloader_->startDownload(); }
  void cancelDownloads() override { downloader_->cancelDownloads(); }
  void cancelForGood(const std::string& reason) override { downloader_->cancelForGood(reason); }

 private:
  // One owner among possibly several: destroying the handle drops this reference and makes no
  // cancel call of its own.
  std::shared_ptr<S3Downloader> downloader_;
};

}  // namespace

ContentDownloaderFactory::Result S3DownloaderFactory::create(HBTaskHandler& handler, const ContentDownloadTask& task) {
  // Copied, so that the sink set next belongs to this downloader alone and the factory's
  // environment stays unchanged for later calls.
  auto environment = environment_;
  environment.sink = std::make_shared<HandlerSink>(handler.statusReporter());
  auto made = S3Downloader::create(task, std::move(environment));
  // A text in the variant is the reason for failure; it becomes the result and no Handle is made.
  if (auto* error = std::get_if<std::string>(&made)) return *error;
  return std::make_unique<Handle>(std::get<std::shared_ptr<S3Downloader>>(std::move(made)));
}

S3Downloader::Environment S3DownloaderFactory::playerEnvironment(ManagementRequestContext management) {
  S3Downloader::Environment environment;
  environment.management = std::move(management);
  environment.s3Endpoint = s3EndpointFromEnvironment();
  // The folder is looked up when the function is called, not while the environment is built.
  environment.syncFolder = [] {
    return HBFileManagementHelper::directory("sync", HBFileManagementHelper::applicationSupportDirectory());
  };
  // Downloads always go to "live" of the application support, never into shipped content.
  environment.liveFolder = [] {
    return HBFileManagementHelper::directory(HBFileManagementHelper::liveFolder,
                                             HBFileManagementHelper::applicationSupportDirectory());
  };
  return environment;
}

}  // namespace oblanto
