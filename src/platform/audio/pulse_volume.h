#pragma once

#include <cstdint>

namespace oblanto::pulse {

// Pulse sink indexes start at 0, but device id 0 means "no device": ids are index + 1.
uint32_t deviceIdFromSinkIndex(uint32_t sinkIndex);
// The sink index of a device id; the invalid index for id 0.
uint32_t sinkIndexFromDeviceId(uint32_t deviceId);

// Volumes are linear in the server's normal volume (what pactl shows as percent).
float levelFromPulseVolume(uint32_t volume);
uint32_t pulseVolumeFromLevel(float level);

}  // namespace oblanto::pulse
