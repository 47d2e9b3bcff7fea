/*
 * Converts sink indexes to device ids and server volumes to float levels, and back, with pure
 * arithmetic and no call to the server.
 */
#include "platform/audio/pulse_volume.h"

#include <pulse/def.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cmath>

namespace oblanto::pulse {

uint32_t deviceIdFromSinkIndex(uint32_t sinkIndex) {
  return sinkIndex == PA_INVALID_INDEX ? 0 : sinkIndex + 1;
}

uint32_t sinkIndexFromDeviceId(uint32_t deviceId) {
  return deviceId == 0 ? PA_INVALID_INDEX : deviceId - 1;
}

float levelFromPulseVolume(uint32_t volume) {
  if (!PA_VOLUME_IS_VALID(volume)) return 0.0f;
  return static_cast<float>(static_cast<double>(volume) / PA_VOLUME_NORM);
}

uint32_t pulseVolumeFromLevel(float level) {
  if (!std::isfinite(level) || level <= 0.0f) return PA_VOLUME_MUTED;
  const double raw = std::round(static_cast<double>(level) * PA_VOLUME_NORM);
  // The cap is applied while the value is still a double, since casting one too large for uint32_t
  // is undefined.
  return static_cast<uint32_t>(std::min<double>(raw, PA_VOLUME_MAX));
}

}  // namespace oblanto::pulse
