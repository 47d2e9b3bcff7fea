/*
 * Copies Qt's lists of audio and video inputs into the plain structs that device choice works on,
 * so callers need no Qt types. Each call asks Qt anew and keeps nothing between calls.
 */
#include "platform/devices/capture_devices.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

namespace oblanto {

std::vector<CaptureDeviceInfo> availableMicrophones() {
  std::vector<CaptureDeviceInfo> devices;
  for (const QAudioDevice& d : QMediaDevices::audioInputs())
    devices.push_back({d.description().toStdString(), d.id().toStdString()});
  return devices;
}

std::vector<CaptureDeviceInfo> availableCameras() {
  std::vector<CaptureDeviceInfo> devices;
  for (const QCameraDevice& d : QMediaDevices::videoInputs())
    devices.push_back({d.description().toStdString(), d.id().toStdString()});
  return devices;
}

}  // namespace oblanto
