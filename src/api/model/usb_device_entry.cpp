/*
 * Splits an entry at its first colon and gives the pair only if both halves parse as ids in range.
 */
#include "api/model/usb_device_entry.h"

#include "api/model/number_forms.h"

namespace oblanto {
namespace {

// An id that did not parse fails here too, so the dereferences in the caller always have a value.
bool oneDeviceId(const std::optional<std::int64_t>& id) { return id && *id >= 1 && *id <= 0xFFFF; }

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> parseUsbDeviceEntry(std::string_view entry) {
  const std::size_t colon = entry.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto vendor = parseWholeNumber(entry.substr(0, colon));
  const auto product = parseWholeNumber(entry.substr(colon + 1));
  if (!oneDeviceId(vendor) || !oneDeviceId(product)) return std::nullopt;
  return std::pair(*vendor, *product);
}

}  // namespace oblanto
