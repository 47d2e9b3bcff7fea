#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace oblanto {

class NetworkThread;

// One request of an advertising app: its playlist, a media file or the done request.
struct AppRequest {
  QUrl url;
  QByteArray method = "GET";
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  // The headers carry credentials: a redirect to another origin (or down to http) is refused.
  bool credentials = false;
};

// What came back. Without an answer `error` says why; an answer that is not HTTP has no status.
struct AppAnswer {
  bool answered = false;
  bool http = false;
  int status = 0;
  QString error;
  QByteArray body;                       // data requests
  std::optional<QString> suggestedName;  // downloads: the file name the answer suggests
};

struct AppRequestLimits {
  // No byte for this long ends the request.
  std::chrono::milliseconds idleTimeout{10000};
  int maxRedirects = 5;
  qint64 maxBytes = 8 * 1024 * 1024;
  // The certificate authorities trusted beside the system's (PEM), for private deployments.
  std::optional<std::filesystem::path> extraCaFile;
};

// Sends the request on the network thread and waits for the whole answer (never on that thread).
// The local cache is never used; an answer above maxBytes is cut off and is an error.
AppAnswer sendAppRequest(NetworkThread& network, const AppRequest& request, const AppRequestLimits& limits);

// Fetches the request's answer into `file` (made new, written as it comes) and waits; the body
// stays empty. Any status is written. A set `cancel` ends the transfer.
AppAnswer downloadAppFile(NetworkThread& network, const AppRequest& request, const AppRequestLimits& limits,
                          const std::filesystem::path& file, const std::atomic<bool>* cancel = nullptr);

// The same without waiting: `done` hears the answer on the network thread. The transfer runs
// beside the others the thread has going.
void startAppDownload(NetworkThread& network, const AppRequest& request, const AppRequestLimits& limits,
                      const std::filesystem::path& file, const std::atomic<bool>* cancel,
                      std::function<void(AppAnswer)> done);

// The URL of a request: absolute, strictly parsed, with a scheme and a host; none for any other text.
std::optional<QUrl> parsedAppUrl(const std::string& text);

// The file name a Content-Disposition header suggests ("filename*" in UTF-8 first), none without.
std::optional<QString> dispositionFileName(const QByteArray& header);

}  // namespace oblanto
