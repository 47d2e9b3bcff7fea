#pragma once

#include <optional>
#include <string_view>

namespace oblanto {

// Whether the scheduler drives playback.
enum class SCHEDULER_STATE { ACTIVE, ACTIVE_OTHER_CONTENT, INACTIVE };

// Monitoring wire text: "active", "active_other_content", "inactive".
std::string_view toString(SCHEDULER_STATE state);
std::optional<SCHEDULER_STATE> schedulerStateFromString(std::string_view text);
// The play-log "Scheduler" column.
std::string_view playLogText(SCHEDULER_STATE state);

}  // namespace oblanto
