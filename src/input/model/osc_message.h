#pragma once

// One OSC message as the OSC server hands it over: its address pattern and its arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace oblanto {

using OscArgument = std::variant<std::int32_t, std::int64_t, float, double, std::string>;

struct OscMessage {
  std::optional<std::string> address;
  std::optional<std::vector<OscArgument>> arguments;
};

// A whole number (a float only when it has no fraction); none for texts and fractions.
std::optional<std::int64_t> oscInteger(const OscArgument& argument);
std::optional<float> oscFloat(const OscArgument& argument);
const std::string* oscText(const OscArgument& argument);

}  // namespace oblanto
