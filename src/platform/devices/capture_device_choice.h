#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

struct CaptureDeviceInfo {
  std::string description;  // the name the system shows
  std::string id;           // unique on this machine
};

// The camera a configured name selects: the first device whose name begins the configured name
// (equal names count) or whose id is the configured name. A device without a name is chosen by
// its id only: its empty name would begin every configured name.
std::optional<std::size_t> chooseCamera(const std::vector<CaptureDeviceInfo>& cameras, std::string_view configured);

// The microphone that goes with a configured camera name: the first one whose name begins it.
std::optional<std::size_t> chooseMicrophone(const std::vector<CaptureDeviceInfo>& microphones,
                                            std::string_view configured);

}  // namespace oblanto
