#include "platform/network/wifi_link.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace oblanto {
namespace {

// A recorded netlink message: hex bytes, "#" lines are comments.
std::vector<std::uint8_t> recorded(const std::string& name) {
  std::ifstream in(std::string(OBLANTO_FIXTURES_DIR) + "/platform/nl80211/" + name);
  std::vector<std::uint8_t> bytes;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    for (std::string byte; words >> byte;) bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  }
  return bytes;
}

TEST(WifiLink, TheInterfaceAnswerGivesTheChannelWidthAndFrequency) {
  const auto answer = recorded("interface-80mhz.hex");
  ASSERT_FALSE(answer.empty());
  const auto parsed = parseNl80211Interface(answer);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->channelWidth, 3);  // 80 MHz
  EXPECT_EQ(parsed->frequencyMHz, 5180u);
}

TEST(WifiLink, TheStationsTransmitRateGivesThePhyMode) {
  struct Case {
    const char* file;
    std::uint32_t frequency;
    int mode;
  };
  const Case cases[] = {
      {"station-vht.hex", 5180, 5},     // 802.11ac
      {"station-ht.hex", 2437, 4},      // 802.11n
      {"station-legacy.hex", 2412, 2},  // 11 Mb/s on 2.4 GHz: 802.11b
      {"station-legacy.hex", 5180, 1},  // a legacy rate on 5 GHz: 802.11a
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.frequency));
    EXPECT_EQ(parseNl80211StationPhy(recorded(c.file), c.frequency), c.mode);
  }
}

TEST(WifiLink, AnswersOfAnotherKindCutShortOrEmptyGiveNothing) {
  const auto interface = recorded("interface-80mhz.hex");
  const auto station = recorded("station-vht.hex");
  EXPECT_FALSE(parseNl80211Interface(station).has_value());
  EXPECT_FALSE(parseNl80211StationPhy(interface, 5180).has_value());
  for (std::size_t cut : {std::size_t(0), std::size_t(10), std::size_t(20), interface.size() - 4}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(parseNl80211Interface({interface.data(), cut}).has_value());
    EXPECT_FALSE(parseNl80211StationPhy({station.data(), std::min(cut, station.size() - 4)}, 5180).has_value());
  }
}

TEST(WifiLink, AnInterfaceThatIsNoWifiHasNoLink) {
  EXPECT_FALSE(readWifiLink("lo").has_value());
  EXPECT_FALSE(readWifiLink("no-such-interface").has_value());
}

}  // namespace
}  // namespace oblanto
