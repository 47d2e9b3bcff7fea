#pragma once

#include <string>
#include <vector>

namespace oblanto {

struct CaptureDeviceInfo {
  std::string description;  // the name the system shows
  std::string id;           // unique on this machine
};

// The audio and video inputs in the order the media backend lists them. On the main thread.
std::vector<CaptureDeviceInfo> availableMicrophones();
std::vector<CaptureDeviceInfo> availableCameras();

}  // namespace oblanto
