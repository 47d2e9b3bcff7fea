#pragma once

// The order file of a content group, "adscheduler/orders.xml", decoded by the playlist reading
// rules: every key an attribute or a child element, a list the children of its wrapper element.
// Layouts: "algorithm" with the positions as the children of "orderpositions", or no "algorithm"
// ("autoDistributed") with "item" elements right under the root; "playerGroups" and
// "fixedSchedules" wrap their records.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ads/model/fixed_schedule.h"
#include "ads/model/order_position.h"
#include "ads/model/player_group.h"
#include "base/model/time_zone.h"
#include "playlist/model/reading/playlist_error.h"

namespace oblanto {

struct OrderPositions {
  std::vector<std::shared_ptr<OrderPosition>> item;  // in file order
  std::string algorithm;
  std::vector<PlayerGroup> playerGroups;
  std::vector<FixedSchedule> fixedSchedules;
};

// What decoding needs beyond the file: where the media descriptions of "media" and "adtag"
// positions are looked up (none: not at all), and the zone their first and last plays are
// formed in.
struct OrderFileContext {
  std::optional<std::filesystem::path> contentRoot;
  TimeZone zone = TimeZone::utc();
};

// A file larger than this is no order file (the largest seen are a few hundred KiB).
inline constexpr std::uintmax_t kMaxOrderFileSize = 4 * 1024 * 1024;

// Fails as a whole when the layout is broken, a value is not of its field's type, a present
// player group or fixed schedule lacks a required field, or a media lookup fails. A position
// without an id keeps the id "". A position or group that cannot be planned (a media id that is
// not a file name, a duration that is not finite or reaches 2^31 ms, an end before its start, a
// loop length that is not positive) is dropped with a log line; a fixed schedule dated before
// 2000 (its day in seconds, not milliseconds) too.
Decoded<OrderPositions> decodeOrderPositions(std::string_view text, const OrderFileContext& context);
Decoded<OrderPositions> readOrderFile(const std::filesystem::path& file, const OrderFileContext& context);

}  // namespace oblanto
