#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_hardware.h"

namespace oblanto {

// Audio devices as the Pulse server sees them (PulseAudio, or PipeWire's Pulse server). Every
// call opens its own short connection, so calls from several threads never share state; with
// no server running, the default device is unavailable. A server is never spawned.
// A sink's channels in the sink's own order, by Pulse position name ("front-left", "aux0", ...).
struct OutputLayout {
  std::string sink;
  std::vector<std::string> positions;
  std::uint32_t rate = 0;
};

class PulseAudioHardware final : public AudioHardware {
 public:
  explicit PulseAudioHardware(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

  DefaultDevice defaultOutputDevice() override;
  bool hasProperty(uint32_t device, AudioProperty property) override;
  std::optional<bool> isSettable(uint32_t device, AudioProperty property) override;
  std::optional<float> readVolume(uint32_t device) override;
  std::optional<bool> readMute(uint32_t device) override;
  bool writeVolume(uint32_t device, float volume) override;
  bool writeMute(uint32_t device, bool muted) override;
  // The layout of the sink of that name (the default sink for an empty name); none without it.
  std::optional<OutputLayout> outputLayout(const std::string& sinkName);

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace oblanto
