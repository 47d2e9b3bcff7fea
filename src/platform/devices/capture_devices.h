#pragma once

#include <vector>

#include "platform/devices/capture_device_choice.h"

namespace oblanto {

// The audio and video inputs in the order the media backend lists them. On the main thread.
std::vector<CaptureDeviceInfo> availableMicrophones();
std::vector<CaptureDeviceInfo> availableCameras();

}  // namespace oblanto
