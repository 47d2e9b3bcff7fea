#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "content/model/media_file_type.h"
#include "content/model/media_program_type.h"

namespace oblanto {

// One folder of a content group's media library: its files, sub-folders and programs.
class MediaFolderType {
 public:
  // Throws PlaylistException when "id" or "programs" is malformed. A broken entry inside
  // "children" costs the folder all its files and sub-folders, silently.
  static std::shared_ptr<MediaFolderType> decode(const XmlValue& value);

  // The direct sub-folders, then, for each of them in order, all of its sub-folders.
  std::vector<std::shared_ptr<MediaFolderType>> allSubfolders() const;

  // Folders are equal by id.
  bool operator==(const MediaFolderType& other) const { return id == other.id; }

  std::string id;
  std::vector<std::shared_ptr<MediaFileType>> file;
  std::vector<std::shared_ptr<MediaFolderType>> folder;
  std::optional<std::string> children;  // names the container of file and folder; never filled
  std::vector<MediaProgramType> programs;

  // Deeper folders are a broken entry of their parent.
  static constexpr int kMaxDepth = 200;

 private:
  static std::shared_ptr<MediaFolderType> decode(const XmlValue& value, int depth);
};

void to_json(nlohmann::ordered_json& json, const MediaFolderType& folder);

}  // namespace oblanto

template <>
struct std::hash<oblanto::MediaFolderType> {
  std::size_t operator()(const oblanto::MediaFolderType& folder) const noexcept {
    return std::hash<std::string>{}(folder.id);
  }
};
