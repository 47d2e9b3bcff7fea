#pragma once

// The record of content handed over by another player; a content element can hold one.
// Placement and size are fractions of the receiving screen.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playlist/model/content/component_type.h"

namespace oblanto {

struct FlingoData {
  ComponentType type = ComponentType::image;
  std::optional<std::string> url;
  // Bytes sent inline, shared and never changed: a picture of tens of megabytes is held once by
  // the record, the view that shows it and the reply that echoes it.
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  std::optional<nlohmann::json> dictionaryData;
  std::string id;
  std::string name;
  bool infinite = false;
  float width = 0;
  float height = 0;
  float x = 0;
  float y = 0;
  // Mirror factors, horizontal and vertical, as the controller sends them.
  struct Mirror {
    double x = 0;
    double y = 0;
    bool operator==(const Mirror&) const = default;
  };
  Mirror mirror;
};

}  // namespace oblanto
