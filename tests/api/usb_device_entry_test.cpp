#include <gtest/gtest.h>

#include "api/model/usb_device_entry.h"

namespace oblanto {
namespace {

// An entry names one device or none: an id of 0 is the HID library's "any", one above 65535
// turns into another device's id.
TEST(UsbDeviceEntry, NamesOneDeviceOrIsRefused) {
  using Ids = std::pair<std::int64_t, std::int64_t>;
  struct Row {
    const char* entry;
    std::optional<Ids> ids;
  } rows[] = {{"5824:1503", Ids{5824, 1503}},
              {"1:1", Ids{1, 1}},
              {"65535:65535", Ids{65535, 65535}},
              {"+1133:49948", Ids{1133, 49948}},
              {"0:0", std::nullopt},
              {"1133:0", std::nullopt},
              {"0:49948", std::nullopt},
              {"-0:5", std::nullopt},
              {"-1133:49948", std::nullopt},
              {"66669:49948", std::nullopt},  // 1133 after the cut to 16 bits
              {"1133:115484", std::nullopt},
              {"1133", std::nullopt},
              {"1133:", std::nullopt},
              {":49948", std::nullopt},
              {"1133:49948:1", std::nullopt},
              {"0x46d:0xc31c", std::nullopt},
              {"", std::nullopt}};
  for (const Row& row : rows) EXPECT_EQ(parseUsbDeviceEntry(row.entry), row.ids) << row.entry;
}

}  // namespace
}  // namespace oblanto
