#pragma once

// What a controller keeps about its peers: the screens discovery found, the containers the
// selected peer offers and the items handed to a peer that the remote still steers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "components/model/flingo_kinds.h"

namespace oblanto {

// Where a discovered service can be reached, as the resolver reported it.
struct ServiceEndpoint {
  std::string serviceName;
  std::string address;  // the resolved address, IPv4 or IPv6 text
  std::uint16_t port = 0;
  int interfaceIndex = -1;
  bool operator==(const ServiceEndpoint&) const = default;
};

// One peer player found by discovery. `ip` is the address peers are called at: the resolved
// one, never a text a peer could point elsewhere.
struct ScreenModel {
  std::string ip;
  std::optional<std::string> hostname;
  std::optional<std::string> name;
  PlayerType type = PlayerType::none;
  std::optional<std::string> serial;
  std::optional<ServiceEndpoint> endpoint;
};

// The selected screen as templates read it under "flingo": its "ip", "hostname", "name", "type"
// and "serial", each null where the screen has none; null without a selection.
nlohmann::json templateValue(const std::optional<ScreenModel>& screen);

// One named container of the selected peer's layout.
struct ContainerModel {
  std::string name;
  std::string id;
};

// One item handed to a peer: where it sits there (fractions of the peer's screen) and how it plays.
struct FlingoComponentsModel {
  FlingoComponentsModel(std::string id, std::optional<std::string> content, std::optional<std::string> media,
                        std::optional<std::string> data, FlingoType type, double x, double y, double width,
                        double height);

  std::string id;
  std::optional<std::string> content;
  std::optional<std::string> media;
  std::optional<std::string> data;
  FlingoType type;
  std::optional<nlohmann::json> dictionary;
  double mirrorWidth = 0;
  double mirrorHeight = 0;
  double x, y, width, height;
  double volume;  // 1.0 for a video, -1.0 (no volume) for every other kind
  bool isPaused = false;
};

// Ascending by the lower-cased name (a missing name counts as empty); equal names keep their order.
void sortByName(std::vector<ScreenModel>& screens);
void sortByName(std::vector<ContainerModel>& containers);

}  // namespace oblanto
