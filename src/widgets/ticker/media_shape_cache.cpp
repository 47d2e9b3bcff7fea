/*
 * Answers aspect ratios at once from a least-recently-used cache and looks unknown ones up in the
 * background. ratio() marks an address as pending and starts its lookup; each lookup ends in
 * answer(), which queues remember() to the main thread, where the ratio is stored, the mark
 * cleared and known() emitted. A failed lookup is stored as the default ratio, so it is not tried
 * again while that entry stays in the cache.
 */
#include "widgets/ticker/media_shape_cache.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include "components/media_probe.h"
#include "core/bounded_fetch.h"
#include "widgets/ticker/model/ticker_layout.h"

namespace oblanto {
namespace {

constexpr std::chrono::milliseconds kLookupTimeout{30000};
constexpr qint64 kMaxPictureBytes = 10 * 1024 * 1024;

// Hands a finished lookup to the main thread.
void answer(const QString& url, std::optional<double> ratio) {
  // Queued even for a caller on the main thread: a picture address refused at once still gets its
  // answer after ratio() has returned.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [url, ratio] { MediaAspectRatios::shared().remember(url, ratio.value_or(kDefaultMediaAspectRatio)); },
      Qt::QueuedConnection);
}

}  // namespace

MediaAspectRatios& MediaAspectRatios::shared() {
  // Never deleted, so a late answer cannot meet a destroyed cache while the program ends.
  static MediaAspectRatios* instance = new MediaAspectRatios();
  return *instance;
}

double MediaAspectRatios::ratio(const std::optional<std::string>& videoURL, const std::optional<std::string>& imageURL) {
  // An empty but present video address still counts as the video.
  const bool video = videoURL.has_value();
  if (!video && !imageURL) return kDefaultMediaAspectRatio;
  const QString url = QString::fromStdString(video ? *videoURL : *imageURL);
  if (auto known = cached(url)) return *known;
  // Repeated calls while a lookup runs start no second one.
  if (!pending_.contains(url)) {
    pending_.insert(url);
    video ? lookUpVideo(url) : lookUpPicture(url);
  }
  return kDefaultMediaAspectRatio;
}

std::optional<double> MediaAspectRatios::cached(const QString& url) {
  auto it = ratios_.find(url);
  if (it == ratios_.end()) return std::nullopt;
  // splice moves the list node without invalidating the iterator kept in Known.
  uses_.splice(uses_.begin(), uses_, it->second.use);
  return it->second.ratio;
}

void MediaAspectRatios::remember(const QString& url, double ratio) {
  pending_.erase(url);
  if (auto it = ratios_.find(url); it != ratios_.end()) {
    it->second.ratio = ratio;
    uses_.splice(uses_.begin(), uses_, it->second.use);
  } else {
    uses_.push_front(url);
    ratios_.emplace(url, Known{ratio, uses_.begin()});
  }
  while (ratios_.size() > kCapacity) {
    // The map entry goes first, because its key is read from the list node that is removed next.
    ratios_.erase(uses_.back());
    uses_.pop_back();
  }
  emit known();
}

void MediaAspectRatios::lookUpVideo(const QString& url) {
  QThreadPool::globalInstance()->start([url] {
    std::optional<double> ratio;
    if (auto shape = probeVideo(url, kLookupTimeout)) ratio = usableAspectRatio(shape->width, shape->height);
    answer(url, ratio);
  });
}

void MediaAspectRatios::lookUpPicture(const QString& url) {
  // Strict mode rejects a malformed address instead of repairing it.
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) {
    answer(url, std::nullopt);
    return;
  }
  if (parsed.isLocalFile()) {
    QThreadPool::globalInstance()->start([url, path = parsed.toLocalFile()] { answer(url, pictureFileAspectRatio(path)); });
    return;
  }
  if (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https")) {
    answer(url, std::nullopt);
    return;
  }
  FetchLimits limits;
  limits.timeout = kLookupTimeout;
  limits.maxBytes = kMaxPictureBytes;
  boundedFetch(widgetNetworkThread(), parsed, limits, [url](FetchResult result) {
    if (!result.body) {
      answer(url, std::nullopt);
      return;
    }
    QThreadPool::globalInstance()->start([url, body = std::move(*result.body)] { answer(url, pictureAspectRatio(body)); });
  });
}

}  // namespace oblanto
