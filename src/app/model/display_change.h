#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace oblanto {

// Change flags of one display, with the values the display-reconfiguration reports use.
namespace display_change {
inline constexpr std::uint32_t kBeginConfiguration = 1;
inline constexpr std::uint32_t kMoved = 2;
inline constexpr std::uint32_t kSetMain = 4;
inline constexpr std::uint32_t kSetMode = 8;
inline constexpr std::uint32_t kAdd = 16;
inline constexpr std::uint32_t kRemove = 32;
inline constexpr std::uint32_t kEnabled = 256;
inline constexpr std::uint32_t kDisabled = 512;
inline constexpr std::uint32_t kMirror = 1024;
inline constexpr std::uint32_t kUnMirror = 2048;
}  // namespace display_change

// The report text of the first flag present, in the order of importance; none for a
// begin-configuration call or for flags that carry no report.
std::optional<std::string> displayChangeText(std::uint32_t flags);

}  // namespace oblanto
