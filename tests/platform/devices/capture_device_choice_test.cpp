// Which camera and microphone a configured device name selects.
#include <gtest/gtest.h>

#include "platform/devices/capture_device_choice.h"

namespace oblanto {
namespace {

const std::vector<CaptureDeviceInfo> kCameras = {
    {"HD Webcam", "/dev/video0"},
    {"USB Capture HDMI", "/dev/video2"},
    {"", "/dev/video4"},  // a device that reports no name
    {"HD Webcam", "/dev/video6"},
};

TEST(CaptureDeviceChoice, CameraByNamePrefixOrId) {
  struct Case {
    const char* configured;
    std::optional<std::size_t> chosen;
  } cases[] = {
      {"HD Webcam", 0},                       // equal names count
      {"HD Webcam (046d:0825)", 0},           // the device's name followed by more text
      {"USB Capture HDMI 4K+", 1},
      {"USB Capture", std::nullopt},          // only the beginning of a device's name
      {"HD", std::nullopt},
      {"/dev/video2", 1},                     // the id, exactly
      {"/dev/video4", 2},                     // the nameless device by its id
      {"/dev/video6", 3},                     // the second device of a shared name, by its id
      {"/dev/video", std::nullopt},           // ids match whole
      {"Something else", std::nullopt},       // a nameless device does not match every name
      {"hd webcam", std::nullopt},            // names match with their case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    EXPECT_EQ(chooseCamera(kCameras, c.configured), c.chosen);
  }
  EXPECT_EQ(chooseCamera({}, "HD Webcam"), std::nullopt);
}

TEST(CaptureDeviceChoice, MicrophoneByNamePrefixOnly) {
  const std::vector<CaptureDeviceInfo> microphones = {
      {"Built-in Audio Analog Stereo", "alsa_input.pci"},
      {"", "alsa_input.nameless"},
      {"USB Capture HDMI", "alsa_input.usb"},
  };
  struct Case {
    const char* configured;
    std::optional<std::size_t> chosen;
  } cases[] = {
      {"USB Capture HDMI 4K+", 2},
      {"USB Capture HDMI", 2},
      {"alsa_input.usb", std::nullopt},  // no id rule for the sound
      {"HD Webcam", std::nullopt},       // the nameless one is no match for every name
      {"USB", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    EXPECT_EQ(chooseMicrophone(microphones, c.configured), c.chosen);
  }
}

}  // namespace
}  // namespace oblanto
