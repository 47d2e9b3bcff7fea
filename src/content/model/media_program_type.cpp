/*
 * Reads the optional program name of a folder's program entry and writes it as JSON, where an
 * absent name gives an empty object.
 */
#include <nlohmann/json.hpp>

#include "content/model/media_program_type.h"
#include "playlist/model/reading/keyed_node.h"

namespace oblanto {

MediaProgramType MediaProgramType::decode(const XmlValue& value) {
  MediaProgramType p;
  p.program = KeyedNode(value.element()).optional<std::string>("program");
  return p;
}

void to_json(nlohmann::ordered_json& json, const MediaProgramType& p) {
  json = nlohmann::ordered_json::object();
  if (p.program) json["program"] = *p.program;
}

}  // namespace oblanto
