#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace oblanto {

class HidBackend;

// Writes one output report, given as hex text, to every attached USB HID device with a vendor
// and product id: a light, a relay box or another gadget an integrator switches. Answers at once;
// any thread.
class HIDDevice {
 public:
  enum class Outcome {
    sent,         // every matched device took the report
    invalidHex,   // no report: a piece was no hex number, or more than 64 bytes
    noDevice,     // no device with these ids
    writeFailed,  // a matched device did not take it
  };

  HIDDevice(std::int64_t vendorId, std::int64_t productId, HidBackend& backend)
      : vendorId_(vendorId), productId_(productId), backend_(backend) {}

  Outcome sendHex(std::string_view hex);
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::int64_t vendorId_;
  std::int64_t productId_;
  HidBackend& backend_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace oblanto
