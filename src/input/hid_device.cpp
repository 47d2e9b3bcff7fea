/*
 * Parses hex text into one report, looks up the devices that match the ids, and writes the report
 * to each of them through the backend. Nothing is looked up until the text has parsed, and one
 * device that fails does not keep the report from the others.
 */
#include "input/hid_device.h"

#include <string>

#include "base/logging/log.h"
#include "input/hid_backend.h"
#include "input/model/hid_report.h"

namespace oblanto {
namespace {

std::string decimalList(const std::vector<std::uint8_t>& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(bytes[i]);
  }
  return text + "]";
}

}  // namespace

HIDDevice::Outcome HIDDevice::sendHex(std::string_view hex) {
  auto report = hidReportFromHex(hex);
  if (!report) {
    LOG_WARNING("HIDDevice refused a report that is no hex of at most {} bytes", kMaxHidReportBytes);
    return Outcome::invalidHex;
  }
  bytes_ = std::move(*report);
  // The ids are 64-bit, so an id outside 16 bits stops here: the casts below would wrap it, 65537
  // becoming 1, and match another device.
  if (vendorId_ < 0 || vendorId_ > 0xFFFF || productId_ < 0 || productId_ > 0xFFFF) return Outcome::noDevice;
  const auto devices = backend_.devices(static_cast<std::uint16_t>(vendorId_), static_cast<std::uint16_t>(productId_));
  if (devices.empty()) return Outcome::noDevice;
  bool allWritten = true;
  for (const std::string& device : devices) {
    LOG_DEBUG("HIDDevice Device connected");
    LOG_DEBUG("HIDDevice Senting output: {}", decimalList(bytes_));
    if (!backend_.writeOutputReport(device, bytes_)) allWritten = false;
  }
  return allWritten ? Outcome::sent : Outcome::writeFailed;
}

}  // namespace oblanto
