#pragma once

// The request of a VAST ad tag and the choice of a creative's media file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programmatic/model/vast.h"

namespace oblanto {

// The ad tag with "ts=" and the time in milliseconds since 1970 appended to its query, before a
// "#fragment" (which a server never sees, so a ts after it would be lost).
std::string adTagRequestURL(std::string_view adTag, std::int64_t millisecondsSince1970);

// The ad tag without its ts parameters, so a wrapper chain that comes back to a tag it has fetched
// is known however often it was stamped.
std::string adTagWithoutTimestamp(std::string_view adTag);

// The index of the file whose aspect ratio (width / height) is nearest the target; files without
// a positive size, an address or a type take no part; a tie keeps the earlier file.
std::optional<std::size_t> bestMediaIndex(const std::vector<Vast::VastMedia>& files, double targetAspect);

}  // namespace oblanto
