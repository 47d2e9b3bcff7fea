#pragma once

// Access to the USB HID devices attached to the machine.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace oblanto {

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // The devices with these ids, each by the path it is opened with.
  virtual std::vector<std::string> devices(std::uint16_t vendorId, std::uint16_t productId) = 0;
  // One output report with report id 0; false when the device took it not whole.
  virtual bool writeOutputReport(const std::string& device, const std::vector<std::uint8_t>& report) = 0;
};

// The kernel's hidraw devices through hidapi; safe to call from several threads.
std::unique_ptr<HidBackend> makeHidapiBackend();

}  // namespace oblanto
