#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "content/model/media_folder_type.h"

namespace oblanto {

// The media-library tree of one content group, its folders flattened into one list.
class MediaFoldersType {
 public:
  // From the document element of a tree file ("folder.meta" or "tree.meta"). Throws
  // PlaylistException when a top-level folder does not decode.
  static MediaFoldersType decode(const XmlValue& document);

  // Every folder of the tree once: the top-level folders, then each one's sub-folders in order.
  std::vector<std::shared_ptr<MediaFolderType>> folder;
  std::optional<std::filesystem::path> path;  // the group's media folder; set by the builder
  std::optional<std::string> contentGroup;    // the group's folder name; set by the builder
};

void to_json(nlohmann::ordered_json& json, const MediaFoldersType& tree);

}  // namespace oblanto
