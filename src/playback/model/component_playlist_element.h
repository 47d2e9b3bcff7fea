#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/model/time_zone.h"
#include "content/model/media_file_type.h"
#include "playlist/model/content/component_enumerations.h"

namespace oblanto {

// One playable element of a dynamic component. A reference type: identity tells elements apart.
class ComponentPlaylistElement {
 public:
  std::shared_ptr<MediaFileType> file;
  long long frequency = 1;
  std::string category;
  std::string title;
  std::string description;
  std::string link;
  std::string author;
  double duration = 0;  // seconds
  DynamicMediaSource source = DynamicMediaSource::noSource;
  bool local = false;

  // The file's validity ("yyyy-MM-dd'T'HH:mm:ss.SSS") and daily play window ("HH:mm:ss.SSS") in
  // the zone; an empty (or unreadable) text is no bound. The window is taken on the day of the
  // test and may run across midnight.
  bool isPlayable(TimePoint at, const TimeZone& zone) const;
  // For a file of the media folder: "<uuid>.original.preview" when it exists, else the file.
  std::optional<std::filesystem::path> previewPath(const std::filesystem::path& mediaFolder) const;
};

using ComponentPlaylistElementPtr = std::shared_ptr<ComponentPlaylistElement>;

}  // namespace oblanto
