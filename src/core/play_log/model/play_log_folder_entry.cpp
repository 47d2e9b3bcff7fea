/*
 * Orders folder entries for removal from the front; a missing date counts as the earliest time
 * point, which puts that entry first.
 */
#include "core/play_log/model/play_log_folder_entry.h"

#include <algorithm>

namespace oblanto {

void sortOldestFirst(std::vector<PlayLogFolderEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const PlayLogFolderEntry& a, const PlayLogFolderEntry& b) {
    const TimePoint ta = a.created.value_or(TimePoint::min());
    const TimePoint tb = b.created.value_or(TimePoint::min());
    return ta < tb;
  });
}

}  // namespace oblanto
