/*
 * Builds the flat folder list of a media library from a tree document and writes it as JSON. A
 * document without "children" gives an empty tree.
 */
#include <nlohmann/json.hpp>

#include "content/model/media_folders_type.h"
#include "playlist/model/reading/keyed_node.h"

namespace oblanto {

MediaFoldersType MediaFoldersType::decode(const XmlValue& document) {
  MediaFoldersType tree;
  const auto children = KeyedNode(document.element()).findElement("children");
  if (!children) return tree;
  for (const XmlValue& entry : KeyedNode(children->element()).repeatedElements("folder")) {
    tree.folder.push_back(MediaFolderType::decode(entry));
  }
  // The count is taken before the list grows. allSubfolders() already covers all depths, so
  // visiting appended folders too would list deeper ones again. A (holding A1, which holds A2) and
  // B give A, B, A1, A2.
  const std::size_t topLevel = tree.folder.size();
  for (std::size_t i = 0; i < topLevel; ++i) {
    auto below = tree.folder[i]->allSubfolders();
    tree.folder.insert(tree.folder.end(), below.begin(), below.end());
  }
  return tree;
}

void to_json(nlohmann::ordered_json& json, const MediaFoldersType& tree) {
  json = nlohmann::ordered_json::object();
  json["folder"] = nlohmann::ordered_json::array();
  for (const auto& f : tree.folder) json["folder"].push_back(*f);
  if (tree.path) json["path"] = folderURL(*tree.path);
  if (tree.contentGroup) json["contentGroup"] = *tree.contentGroup;
}

}  // namespace oblanto
