/*
 * Reads a media folder with everything below it by recursion, lists its descendants and writes it
 * as JSON. Files and sub-folders sit inside a "children" element, programs directly under the
 * folder. Errors in the folder's own id or programs go up to the caller, while errors from entries
 * inside "children" stop at this folder.
 */
#include <nlohmann/json.hpp>

#include "content/model/media_folder_type.h"
#include "playlist/model/reading/keyed_node.h"

namespace oblanto {

// Media-library files write a list as repeated child elements of the list's name.

std::shared_ptr<MediaFolderType> MediaFolderType::decode(const XmlValue& value) { return decode(value, 0); }

std::shared_ptr<MediaFolderType> MediaFolderType::decode(const XmlValue& value, int depth) {
  // A hostile file must not nest folders deeper than the stack can follow.
  if (depth > kMaxDepth) {
    // Depths 0 to 200 are accepted. A folder at 201 fails here, and its parent at 200 catches that
    // and loses its files and sub-folders, while the levels above stay whole.
    fail(DecodingError::Kind::dataCorrupted, value.path(), "folders nested too deeply");
  }
  const KeyedNode node(value.element());
  auto folder = std::make_shared<MediaFolderType>();
  folder->id = node.optional<std::string>("id").value_or(std::string());
  for (const XmlValue& entry : node.repeatedElements("programs")) {
    folder->programs.push_back(MediaProgramType::decode(entry));
  }
  const auto children = node.findElement("children");
  if (!children) return folder;
  const KeyedNode inside(children->element());
  try {
    // Both lists are filled as locals and moved in only after every entry has decoded, so a throw
    // leaves the folder with neither list rather than half of one.
    std::vector<std::shared_ptr<MediaFileType>> files;
    for (const XmlValue& entry : inside.repeatedElements("file")) files.push_back(MediaFileType::decode(entry));
    std::vector<std::shared_ptr<MediaFolderType>> folders;
    for (const XmlValue& entry : inside.repeatedElements("folder")) folders.push_back(decode(entry, depth + 1));
    folder->file = std::move(files);
    folder->folder = std::move(folders);
  } catch (const PlaylistException&) {
    // The folder keeps its id and programs.
  }
  return folder;
}

std::vector<std::shared_ptr<MediaFolderType>> MediaFolderType::allSubfolders() const {
  // For sub-folders a (holding a1) and b (holding b1) the result is a, b, a1, b1. The pointers are
  // shared with the tree, not copies of the folders.
  std::vector<std::shared_ptr<MediaFolderType>> all = folder;
  for (const auto& sub : folder) {
    auto below = sub->allSubfolders();
    all.insert(all.end(), below.begin(), below.end());
  }
  return all;
}

void to_json(nlohmann::ordered_json& json, const MediaFolderType& folder) {
  json = nlohmann::ordered_json::object();
  json["id"] = folder.id;
  // Set up front so that an empty list is written as [] instead of the key being absent.
  json["file"] = nlohmann::ordered_json::array();
  for (const auto& f : folder.file) json["file"].push_back(*f);
  json["folder"] = nlohmann::ordered_json::array();
  for (const auto& f : folder.folder) json["folder"].push_back(*f);
  if (folder.children) json["children"] = *folder.children;
  json["programs"] = nlohmann::ordered_json::array();
  for (const auto& p : folder.programs) json["programs"].push_back(p);
}

}  // namespace oblanto
