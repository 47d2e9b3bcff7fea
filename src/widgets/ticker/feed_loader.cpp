/*
 * Carries one feed from the network to the caller: the body is fetched, a pool thread parses it
 * and probes the RSS videos, and a queued call hands the result to the application object's
 * thread. One deadline, set before the fetch starts, covers the fetch and the probes. Video shapes
 * found on the way go into MediaAspectRatios just before the caller's callback runs.
 */
#include "widgets/ticker/feed_loader.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <chrono>

#include "components/media_probe.h"
#include "core/network_access_rule.h"
#include "widgets/ticker/media_shape_cache.h"
#include "widgets/ticker/model/ticker_feed.h"
#include "widgets/ticker/model/ticker_layout.h"

namespace oblanto {
namespace {

using Clock = std::chrono::steady_clock;

// The longest one video may take to answer.
constexpr std::chrono::milliseconds kVideoProbe{10000};

// Collected on the pool thread and stored later, because MediaAspectRatios belongs to the main
// thread.
struct VideoAnswer {
  QString url;
  double ratio;
};

void deliver(std::function<void(FeedParseResult)> done, FeedParseResult result, std::vector<VideoAnswer> shapes) {
  // Queued, so the lambda runs from the application object's event loop and not inside the caller.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [done = std::move(done), result = std::move(result), shapes = std::move(shapes)]() mutable {
        // Stored before done() runs, so that a ratio() call made from it can be answered from the
        // cache instead of starting a second probe.
        for (const VideoAnswer& shape : shapes) MediaAspectRatios::shared().remember(shape.url, shape.ratio);
        done(std::move(result));
      },
      Qt::QueuedConnection);
}

void readVideoLengths(RSSFeed& feed, bool feedImagesVisible, const std::optional<std::filesystem::path>& mediaFolder,
                      Clock::time_point deadline, std::vector<VideoAnswer>& shapes) {
  for (RSSItem& item : feed.items) {
    // mapRSSFeed() takes the item's video address from the same function, so the shape is
    // remembered under the very text that is asked for later.
    const auto address = rssVideoAddress(item, feedImagesVisible);
    if (!address) continue;
    // Measured anew for each video, since earlier probes use up the time. Once none is left, the
    // remaining items keep no duration.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds(0)) return;
    const QString url = QString::fromStdString(*address);
    // The item's video is left out when mapped; nothing of it is fetched.
    if (!isMediaAddress(addressFromText(url), mediaFolder)) continue;
    // With 4 s left a probe gets 4 s; with 25 s left it gets the 10 s of kVideoProbe.
    if (auto shape = probeVideo(url, std::min(left, kVideoProbe))) {
      item.videoDuration = shape->durationSeconds;
      shapes.push_back(VideoAnswer{url, usableAspectRatio(shape->width, shape->height)});
    }
  }
}

}  // namespace

void fetchFeed(const QUrl& url, bool feedImagesVisible, const std::optional<std::filesystem::path>& mediaFolder,
               const FetchLimits& limits, std::function<void(FeedParseResult)> done) {
  // With a 30 s time-out, a fetch of 12 s leaves 18 s for the parsing and the probes.
  const Clock::time_point deadline = Clock::now() + limits.timeout;
  boundedFetch(widgetNetworkThread(), url, limits,
               [feedImagesVisible, mediaFolder, deadline, done = std::move(done)](FetchResult fetched) mutable {
                 if (!fetched.body) {
                   deliver(std::move(done), FeedParseResult{std::nullopt, fetched.error.toStdString()}, {});
                   return;
                 }
                 QThreadPool::globalInstance()->start([feedImagesVisible, mediaFolder, deadline, done = std::move(done),
                                                       body = std::move(*fetched.body)]() mutable {
                   FeedParseResult result = parseFeedDocument(std::string_view(body.constData(), body.size()));
                   std::vector<VideoAnswer> shapes;
                   if (result.feed)
                     if (auto* rss = std::get_if<RSSFeed>(&*result.feed))
                       readVideoLengths(*rss, feedImagesVisible, mediaFolder, deadline, shapes);
                   deliver(std::move(done), std::move(result), std::move(shapes));
                 });
               });
}

}  // namespace oblanto
