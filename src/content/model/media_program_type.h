#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace oblanto {
class XmlValue;
}

namespace oblanto {

// A program that belongs to a media-library folder.
class MediaProgramType {
 public:
  // "program" if present; never fails.
  static MediaProgramType decode(const XmlValue& value);

  std::optional<std::string> program;
};

void to_json(nlohmann::ordered_json& json, const MediaProgramType& program);

}  // namespace oblanto
