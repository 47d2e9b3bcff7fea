#pragma once

#include <memory>
#include <string>
#include <variant>

namespace oblanto {

class ContentDownloadTask;
class HBTaskHandler;

// One running download of a content group, as the task handler sees it. It reports progress and
// its final state through HBTaskHandler::reportTaskStatus(), then calls removeDownloader().
class ContentDownloader {
 public:
  virtual ~ContentDownloader() = default;
  virtual void startDownload() = 0;
  // Fails the running transfers so that the downloader's own retry logic takes over.
  virtual void cancelDownloads() = 0;
  // Stops the download for good with the given reason (no retry), then cancels the transfers.
  virtual void cancelForGood(const std::string& reason) = 0;
};

// Creates downloaders; the failure text is reported to the server.
class ContentDownloaderFactory {
 public:
  virtual ~ContentDownloaderFactory() = default;
  using Result = std::variant<std::unique_ptr<ContentDownloader>, std::string>;
  virtual Result create(HBTaskHandler& handler, const ContentDownloadTask& task) = 0;
};

}  // namespace oblanto
