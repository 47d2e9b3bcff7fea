#pragma once

#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>

#include "core/bounded_fetch.h"
#include "widgets/ticker/model/feed_document.h"

namespace oblanto {

// Fetches and parses one news feed off the main thread and reads the lengths of its RSS videos
// (for items that will carry one, when the network access rule lets them be fetched: on the web or
// in `mediaFolder`), all within the fetch's time-out. `done` runs on the main thread.
void fetchFeed(const QUrl& url, bool feedImagesVisible, const std::optional<std::filesystem::path>& mediaFolder,
               const FetchLimits& limits, std::function<void(FeedParseResult)> done);

}  // namespace oblanto
