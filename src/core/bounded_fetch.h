#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace oblanto {

class NetworkThread;

// What one fetch of outside data may take: it ends after `timeout` however the server behaves,
// follows at most `maxRedirects` (never from https to http, never off the web) and stops reading
// past `maxBytes`.
struct FetchLimits {
  std::chrono::milliseconds timeout{30000};
  int maxRedirects = 5;
  qint64 maxBytes = 10 * 1024 * 1024;
};

// Headers: name and value.
using FetchHeaders = QList<QPair<QByteArray, QByteArray>>;

struct FetchResult {
  std::optional<QByteArray> body;  // none on failure
  QString error;                   // why there is no body
  int status = 0;                  // the HTTP status of an answer; 0 without one
  FetchHeaders headers = {};       // the answer's headers, as they came; none without an answer
};

// A GET of `url` on the network thread, the local cache bypassed. Only web addresses are fetched
// (the network access rule): a file, another scheme or the player's own API fails at once. An
// answer outside 2xx is a failure. `done` runs once, on the network thread.
void boundedFetch(NetworkThread& network, const QUrl& url, const FetchLimits& limits,
                  std::function<void(FetchResult)> done);
// The same with request headers, which may carry credentials: redirects stay on the same origin.
void boundedFetch(NetworkThread& network, const QUrl& url, const FetchHeaders& headers, const FetchLimits& limits,
                  std::function<void(FetchResult)> done);

// The same on `manager`, called on the manager's own thread, where `done` runs once, never from
// inside this call: for a client that handles its answers on that thread anyway, without a hop to a
// network thread and back for each fetch.
void boundedFetch(QNetworkAccessManager& manager, const QUrl& url, const FetchLimits& limits,
                  std::function<void(FetchResult)> done);

// The network thread of the widgets' fetches (feeds, pictures, calendars): made on first use on
// the main thread, stopped when the application object goes.
NetworkThread& widgetNetworkThread();

}  // namespace oblanto
