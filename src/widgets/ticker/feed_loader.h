#pragma once

#include <QUrl>

#include <functional>

#include "core/bounded_fetch.h"
#include "widgets/ticker/model/feed_document.h"

namespace oblanto {

// Fetches and parses one news feed off the main thread and reads the lengths of its RSS videos
// (for items that will carry one), all within the fetch's time-out. `done` runs on the main thread.
void fetchFeed(const QUrl& url, bool feedImagesVisible, const FetchLimits& limits,
              std::function<void(FeedParseResult)> done);

}  // namespace oblanto
