/*
 * Finds the device that a configured text means and returns its index in the given list. The first
 * match in list order wins, and no match gives no index.
 */
#include "platform/devices/capture_device_choice.h"

namespace oblanto {
namespace {

// The description must begin the configured text, not the reverse: "Cam" matches "Cam (usb)". An
// empty description would match everything and is ruled out.
bool namePrefixes(const CaptureDeviceInfo& device, std::string_view configured) {
  return !device.description.empty() && configured.substr(0, device.description.size()) == device.description;
}

}  // namespace

std::optional<std::size_t> chooseCamera(const std::vector<CaptureDeviceInfo>& cameras, std::string_view configured) {
  // Either test suffices for a camera, but an id must equal the whole text; microphones are
  // matched by description alone.
  for (std::size_t i = 0; i < cameras.size(); ++i)
    if (namePrefixes(cameras[i], configured) || (!cameras[i].id.empty() && cameras[i].id == configured)) return i;
  return std::nullopt;
}

std::optional<std::size_t> chooseMicrophone(const std::vector<CaptureDeviceInfo>& microphones,
                                            std::string_view configured) {
  for (std::size_t i = 0; i < microphones.size(); ++i)
    if (namePrefixes(microphones[i], configured)) return i;
  return std::nullopt;
}

}  // namespace oblanto
