#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace oblanto {

// A remote-control command for one component, as the local API and other players send it: a word
// and an optional number or dictionary.
struct ComponentCommand {
  enum class Kind { forward, backward, setvolume, position, mirror, play, pause, stop, unknown };

  Kind kind = Kind::unknown;
  std::optional<double> value;            // forward, backward (seconds), setvolume (level)
  std::optional<nlohmann::json> dictionary;  // position, mirror

  // Words compare exactly. The number commands keep `value`, the dictionary commands keep
  // `dictionary` (only when it is an object); the other argument is dropped.
  static ComponentCommand parse(const std::string& command, std::optional<double> value,
                                const std::optional<nlohmann::json>& dictionary);

  // The seconds of forward and backward: 15 when none was given.
  double seconds() const { return value.value_or(15.0); }
};

}  // namespace oblanto
