#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "content/model/media_type_enum.h"

namespace oblanto {
class XmlValue;
}

namespace oblanto {

// One media file of a content group: where it lies, what kind of medium it is and the attributes
// the playlist logic schedules it by. The date texts are kept as written; their consumers parse
// them ("yyyy-MM-dd'T'HH:mm:ss.SSS" and "HH:mm:ss.SSS").
class MediaFileDataType {
 public:
  MediaFileDataType() = default;
  MediaFileDataType(std::string uuid, std::string filename, std::string originalname,
                    std::optional<std::filesystem::path> path, MediaTypeEnum mediatype, std::string category,
                    std::int64_t importance, std::int64_t everyxtimes, std::string validFrom, std::string validTo,
                    std::string playFrom, std::string playTo);

  // Every key optional, each as attribute or child element; `path` is never read. A value that
  // cannot be read as its type reads as absent; an unknown "mediatype" gives NONE.
  static MediaFileDataType decode(const XmlValue& value);

  // The media file itself: `path` joined with `filename`.
  std::optional<std::filesystem::path> filePath() const;

  std::string uuid;
  std::string filename;
  std::string originalname;
  std::optional<std::filesystem::path> path;  // the folder that holds the file; set by the reader
  MediaTypeEnum mediatype = MediaTypeEnum::NONE;
  std::string category;
  std::int64_t importance = 0;
  std::int64_t everyxtimes = 0;
  std::string validFrom;
  std::string validTo;
  std::string playFrom;
  std::string playTo;
};

// The keys in field order; "path" (as a file URL) only when set, "mediatype" as its text.
void to_json(nlohmann::ordered_json& json, const MediaFileDataType& record);

// "file://" and the absolute folder, ending in "/".
std::string folderURL(const std::filesystem::path& folder);

}  // namespace oblanto
