#pragma once

#include "content/s3_downloader.h"
#include "tasks/content_downloader.h"

namespace oblanto {

class HBTaskHandler;

// Makes the task handler's content downloaders: an S3Downloader per content group, reporting
// through the handler that asked for it.
class S3DownloaderFactory final : public ContentDownloaderFactory {
 public:
  // `environment` without a sink: each downloader reports to its own handler.
  explicit S3DownloaderFactory(S3Downloader::Environment environment) : environment_(std::move(environment)) {}
  Result create(HBTaskHandler& handler, const ContentDownloadTask& task) override;

  // The environment of a running player: the player's folders, its signing key and server.
  static S3Downloader::Environment playerEnvironment(ManagementRequestContext management);

 private:
  S3Downloader::Environment environment_;
};

}  // namespace oblanto
