/*
 * Reads one file entry of a media-library tree, whose nested "fileData" goes through
 * MediaFileDataType, and writes it back as JSON.
 */
#include <nlohmann/json.hpp>

#include "content/model/media_file_type.h"
#include "playlist/model/reading/keyed_node.h"

namespace oblanto {

std::shared_ptr<MediaFileType> MediaFileType::decode(const XmlValue& value) {
  const KeyedNode node(value.element());
  auto file = std::make_shared<MediaFileType>();
  file->id = node.require<std::string>("id");
  // Without the element fileData stays null, and to_json then leaves the key out.
  if (auto data = node.findElement("fileData")) {
    file->fileData = std::make_shared<MediaFileDataType>(MediaFileDataType::decode(*data));
  }
  return file;
}

void to_json(nlohmann::ordered_json& json, const MediaFileType& file) {
  json = nlohmann::ordered_json::object();
  json["id"] = file.id;
  if (file.fileData) json["fileData"] = *file.fileData;
}

}  // namespace oblanto
