#pragma once

// Where the media of an order position lies: the description file "<mediaId>.meta" in the
// "media" folder of a content group of the content root, groups visited in name order.

#include <filesystem>
#include <optional>
#include <string>

#include "ads/model/order_position.h"

namespace oblanto {

// Sets `realmediaType` and `url` from the first group that describes the position's media ("" and
// none when no group does, or without a content root). False, with the reason, when the content
// root cannot be listed or a description cannot be read.
bool lookUpMedia(OrderPosition& position, const std::optional<std::filesystem::path>& contentRoot, std::string& error);

// Whether a "media" position's file is there (any other kind is always available); sets
// `realmediaType` from the description it meets.
bool mediaAvailable(OrderPosition& position, const std::optional<std::filesystem::path>& contentRoot);

// The file or folder, with every link and ".." resolved, lies inside the folder.
bool liesInside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace oblanto
