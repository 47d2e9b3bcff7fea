/*
 * Checks how a Wi-Fi signal level is read from proc/net/wireless, first against files written
 * under a temporary root, then against the running machine. Each table row gets a root of its own,
 * so no row sees another's file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/wifi_rssi.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

TEST(WifiRSSI, FirstInterfaceOfProcNetWireless) {
  const std::string head = "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
                           " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n";
  struct Row {
    const char* name;
    std::optional<std::string> file;  // none: no such file
    std::optional<int> rssi;
  };
  // In the second row wlx0 stands first in the file with -40, yet -80 is expected, as wlan0 sorts
  // before it by name.
  const std::vector<Row> rows{
      {"one interface", head + "wlp2s0: 0000   54.  -56.  -256        0      0      0      0     12        0\n", -56},
      {"the first by name", head + "wlx0: 0000 70. -40. -256 0 0 0 0 0 0\nwlan0: 0000 30. -80. -256 0 0 0 0 0 0\n",
       -80},
      {"no wireless line", head, std::nullopt},
      {"cut line", head + "wlan0: 0000 54.\n", std::nullopt},
      {"no file", std::nullopt, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    testing::TempDir root;
    // A row without file text leaves the root empty, so even proc/net is absent, unlike the row
    // whose file holds just the header.
    if (r.file) {
      std::filesystem::create_directories(root.path() / "proc/net");
      std::ofstream(root.path() / "proc/net/wireless") << *r.file;
    }
    EXPECT_EQ(wifiRSSI(SystemRoot(root.path())), r.rssi);
  }
}

// Where the machine has Wi-Fi, its file gives a level in the range the kernel reports.
TEST(WifiRSSI, ThisMachine) {
  const auto rssi = wifiRSSI();
  if (!rssi) GTEST_SKIP() << "no Wi-Fi interface on this machine";
  EXPECT_GE(*rssi, -256);
  EXPECT_LE(*rssi, 256);
}

}  // namespace
}  // namespace oblanto
