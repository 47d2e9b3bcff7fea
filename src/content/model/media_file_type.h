#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "content/model/media_file_data_type.h"

namespace oblanto {

// One file entry of a media-library folder.
class MediaFileType {
 public:
  // "id" is required; "fileData" is read when present. Throws PlaylistException.
  static std::shared_ptr<MediaFileType> decode(const XmlValue& value);

  std::string id;
  std::shared_ptr<MediaFileDataType> fileData;  // set by the media-library builder from the file's record
};

void to_json(nlohmann::ordered_json& json, const MediaFileType& file);

}  // namespace oblanto
