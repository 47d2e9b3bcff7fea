#pragma once

#include <QUrl>

#include <functional>

#include "components/model/feed_document.h"
#include "core/bounded_fetch.h"

namespace oblanto {

// Fetches and parses one news feed off the main thread and reads the lengths of its RSS videos
// (for items that will carry one), all within the fetch's time-out. `done` runs on the main thread.
void fetchFeed(const QUrl& url, bool feedImagesVisible, const FetchLimits& limits,
              std::function<void(FeedParseResult)> done);

}  // namespace oblanto
