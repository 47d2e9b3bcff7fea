#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace oblanto {

class AudioHardware;

// Volume and mute of the machine's default output device (not the player's own component
// volumes). Keeps no state: every call looks the default device up again, so it may be called
// from any thread. Diagnostic lines go to standard output unless another writer is given.
class SystemAudio {
 public:
  static constexpr float kMuteThreshold = 0.01f;

  using DiagnosticWriter = std::function<void(const std::string&)>;

  explicit SystemAudio(std::shared_ptr<AudioHardware> hardware, DiagnosticWriter diagnostics = {});

  // The audio output of this machine, over the Pulse server (PipeWire's too).
  static SystemAudio& system();

  // 0 when there is none.
  uint32_t defaultOutputDevice() const;
  // 0.0 ... 1.0.
  float getSystemVolume() const;
  float systemVolume() const { return getSystemVolume(); }
  void setSystemVolume(float volume) const { setSystemVolume(volume, true); }
  void setSystemVolume(float volume, bool unmute) const;
  bool isMuted() const;
  void applyMute(bool muted) const;

 private:
  void diagnose(const std::string& line) const;

  std::shared_ptr<AudioHardware> hardware_;
  DiagnosticWriter diagnostics_;
};

}  // namespace oblanto
