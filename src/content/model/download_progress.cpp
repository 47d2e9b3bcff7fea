/*
 * Turns the byte counts of several transfers into occasional progress reports. update() stores the
 * latest count of one transfer, sums them all and compares the result with the state at the
 * previous report. Only a report moves that state on, so calls that return none do not shorten the
 * span over which the speed is measured.
 */
#include "content/model/download_progress.h"

#include <cmath>

#include "content/model/iso8601.h"

namespace oblanto {

std::int64_t wholePercent(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 100;  // nothing to fetch counts as complete
  // Truncated, not rounded: 999 of 1000 bytes is 99, and 100 appears only when everything is
  // there.
  return std::int64_t(std::trunc(double(done) / double(total) * 100.0));
}

std::int64_t DownloadProgressTracker::downloadedBytes() const {
  std::int64_t sum = 0;
  for (const auto& [id, bytes] : bytes_) sum += bytes;
  return sum;
}

std::optional<ProgressReport> DownloadProgressTracker::update(std::uint64_t transfer, std::int64_t received,
                                                              std::int64_t bytesTotal, TimePoint now) {
  // received is the transfer's running total, so it replaces the old count instead of being added
  // to it.
  bytes_[transfer] = received;
  const std::int64_t downloaded = downloadedBytes();
  const std::int64_t percent = wholePercent(downloaded, bytesTotal);
  const std::int64_t previous = wholePercent(lastDownloadedBytes_, bytesTotal);
  const double elapsed = std::chrono::duration<double>(now - lastProgress_).count();
  if (percent == previous && elapsed < 5.0) return std::nullopt;

  ProgressReport report;
  report.percent = percent;
  report.speed = double(downloaded - lastDownloadedBytes_) / elapsed;
  const double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  // With 100 bytes at the last report, 200 now, 1000 in total and 2 s elapsed, the speed is 50 and
  // the finish lies 800 / 50 = 16 s ahead. A speed of 0 gives no finite time, and the message says
  // "unknown".
  const double finish = nowSeconds + double(bytesTotal - downloaded) / report.speed;
  if (std::isfinite(finish)) report.finishTime = finish;
  if (!std::isfinite(report.speed)) report.speed = 0;  // no time passed: no meaningful speed
  std::string when = "unknown";
  if (report.finishTime) {
    auto at = TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(finish)));
    when = formatUtcWithOffset(at);
  }
  report.message = "Download is at: " + std::to_string(percent) + "%, estimated finish time: " + when;
  lastProgress_ = now;
  lastDownloadedBytes_ = downloaded;
  return report;
}

}  // namespace oblanto
