/*
 * Reads and sets the level and mute of the default output through an AudioHardware, which finds
 * the device, tells which properties it has and does the reads and writes. The public calls first
 * resolve the default device, where id 0 ends the call, and then test a property before touching
 * it. Failures come back to the caller only as a diagnostic line or a fallback value. Very low
 * levels are carried out with the mute switch, so setting the volume involves both properties.
 */
#include "platform/audio/system_audio.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/logging/log.h"
#include "platform/audio/audio_hardware.h"
#include "platform/audio/audio_hardware_pulse.h"

namespace oblanto {

SystemAudio::SystemAudio(std::shared_ptr<AudioHardware> hardware, DiagnosticWriter diagnostics)
    : hardware_(std::move(hardware)), diagnostics_(std::move(diagnostics)) {}

SystemAudio& SystemAudio::system() {
  static SystemAudio audio(std::make_shared<PulseAudioHardware>());
  return audio;
}

void SystemAudio::diagnose(const std::string& line) const {
  if (diagnostics_) {
    diagnostics_(line);
  } else {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
}

uint32_t SystemAudio::defaultOutputDevice() const {
  const auto device = hardware_->defaultOutputDevice();
  switch (device.status) {
    case AudioHardware::DefaultDeviceStatus::unavailable:
      diagnose("Unable to get default audio device");
      return 0;
    case AudioHardware::DefaultDeviceStatus::readFailed:
      diagnose("Unable to get output audio device");
      // The id that came with the failed read is still passed on, so callers carry on with it
      // unless it is 0.
      return device.id;
    case AudioHardware::DefaultDeviceStatus::ok:
      return device.id;
  }
  return 0;
}

float SystemAudio::getSystemVolume() const {
  const uint32_t device = defaultOutputDevice();
  if (device == 0) {
    LOG_VERBOSE("Audio device not found!");
    return 0.0f;
  }
  if (!hardware_->hasProperty(device, AudioProperty::volume)) {
    diagnose(fmt::format("No volume control for device 0x{:x}", device));
    // A device without a volume control counts as full level, while a failed read below counts as
    // silence.
    return 1.0f;
  }
  const auto volume = hardware_->readVolume(device);
  if (!volume) {
    diagnose(fmt::format("Unable to read volume for device 0x{:x}", device));
    return 0.0f;
  }
  // The server allows amplification above its normal volume, so a reading of 1.5 is reported as 1.
  return std::clamp(*volume, 0.0f, 1.0f);
}

void SystemAudio::setSystemVolume(float volume, bool unmute) const {
  const uint32_t device = defaultOutputDevice();
  if (device == 0) {
    diagnose("Audio Device unknown");
    return;
  }
  // NaN is no level at all; treat it like silence rather than writing it to the device.
  const float requested = volume;
  const float level = volume != volume ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  // Also true for NaN, which compares unequal to everything, so that replacement is reported as
  // well.
  if (level != requested) {
    diagnose(fmt::format("Tentative volume ({:5.2f}) was out of range; reset to {:5.2f}", requested, level));
  }

  // For example, 0.005 goes to the mute switch, while 0.01 is written as a volume.
  const bool viaMute = level < kMuteThreshold;
  const AudioProperty target = viaMute ? AudioProperty::mute : AudioProperty::volume;
  // Whether the device has a mute switch that can be set; unmuting is tried only then, so a
  // device without one does not report a successful volume change as a failure.
  bool muteUsable = false;
  if (hardware_->hasProperty(device, AudioProperty::mute)) {
    const auto settable = hardware_->isSettable(device, AudioProperty::mute);
    muteUsable = settable.value_or(false);
    if (viaMute && !muteUsable) {
      diagnose(fmt::format("Should mute device 0x{:x} but did not succeed", device));
    }
  }

  if (!hardware_->hasProperty(device, target)) {
    diagnose(fmt::format("The device 0x{:x} does not have a volume to set", device));
    return;
  }
  // An empty answer, when the query itself gave none, counts as not settable.
  if (!hardware_->isSettable(device, target).value_or(false)) {
    diagnose(fmt::format("The volume of device 0x{:x} cannot be set", device));
    return;
  }

  if (viaMute && muteUsable) {
    if (!hardware_->writeMute(device, true)) diagnose(fmt::format("The device 0x{:x} was not muted", device));
    // Returning here leaves the device's volume as it was, so lifting the mute later brings back
    // the earlier level.
    return;
  }

  bool lastWriteOk = hardware_->writeVolume(device, level);
  if (!lastWriteOk) diagnose(fmt::format("The device 0x{:x} was unable to set volume", device));
  // Unmuting comes after the volume write, so the device does not sound at its old level first.
  if (unmute && muteUsable) lastWriteOk = hardware_->writeMute(device, false);
  if (!lastWriteOk) diagnose(fmt::format("Unable to set volume for device 0x{:x}", device));
}

bool SystemAudio::isMuted() const {
  const uint32_t device = defaultOutputDevice();
  if (device == 0) {
    diagnose("Audio device unknown");
    return false;
  }
  // A device with no mute switch, or one that cannot be set, counts as not muted.
  if (!hardware_->hasProperty(device, AudioProperty::mute)) return false;
  if (!hardware_->isSettable(device, AudioProperty::mute).value_or(false)) return false;
  return hardware_->readMute(device).value_or(false);
}

void SystemAudio::applyMute(bool muted) const {
  const uint32_t device = defaultOutputDevice();
  if (device == 0) {
    diagnose("Audio device unknown");
    return;
  }
  if (!hardware_->hasProperty(device, AudioProperty::mute)) return;
  if (!hardware_->isSettable(device, AudioProperty::mute).value_or(false)) return;
  if (!hardware_->writeMute(device, muted)) {
    diagnose(fmt::format("Cannot change mute status of device 0x{:x}", device));
  }
}

}  // namespace oblanto
