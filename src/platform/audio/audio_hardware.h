#pragma once

#include <cstdint>
#include <optional>

namespace oblanto {

// The controls of an output device that the system audio rules work on.
enum class AudioProperty { volume, mute };

// The machine's audio devices, addressed by a device id where 0 means "no device". The system
// audio rules are written against this interface so they can be checked without a sound server.
class AudioHardware {
 public:
  enum class DefaultDeviceStatus { ok, unavailable, readFailed };
  struct DefaultDevice {
    DefaultDeviceStatus status = DefaultDeviceStatus::unavailable;
    uint32_t id = 0;
  };

  virtual ~AudioHardware() = default;

  virtual DefaultDevice defaultOutputDevice() = 0;
  virtual bool hasProperty(uint32_t device, AudioProperty property) = 0;
  // nullopt when the query itself fails.
  virtual std::optional<bool> isSettable(uint32_t device, AudioProperty property) = 0;
  virtual std::optional<float> readVolume(uint32_t device) = 0;
  virtual std::optional<bool> readMute(uint32_t device) = 0;
  virtual bool writeVolume(uint32_t device, float volume) = 0;
  virtual bool writeMute(uint32_t device, bool muted) = 0;
};

}  // namespace oblanto
