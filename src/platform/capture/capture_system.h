#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/capture_source.h"
#include "platform/devices/capture_device_choice.h"

namespace oblanto {

// The capture devices of the machine and how one is opened. Main thread.
class CaptureSystem {
 public:
  virtual ~CaptureSystem() = default;

  virtual std::vector<CaptureDeviceInfo> cameras() const = 0;
  // The system's default camera; none without a camera.
  virtual std::optional<CaptureDeviceInfo> defaultCamera() const = 0;
  virtual std::vector<CaptureDeviceInfo> microphones() const = 0;
  // The camera of that id, with the sound of the microphone of that id when one is given, able to
  // take photos when asked. None when the camera cannot be opened.
  virtual std::unique_ptr<CaptureSource> open(const std::string& cameraId,
                                              const std::optional<std::string>& microphoneId, bool photos) = 0;
};

}  // namespace oblanto
