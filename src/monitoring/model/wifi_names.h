#pragma once

// The names the monitoring gives to Wi-Fi modes, and how the Linux figures map onto them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// 0 "None", 1 "WEP", 2 "WPAPersonal", 3 "WPAPersonalMixed", 4 "WPA2Personal", 5 "Personal",
// 6 "DynamicWEP", 7 "WPAEnterprise", 8 "WPAEnterpriseMixed", 9 "WPA2Enterprise",
// 10 "Enterprise", anything else "Unknown".
std::string wifiSecurityName(int mode);
// 0 "None", 1 "802.11a", 2 "802.11b", 3 "802.11g", 4 "802.11n", 5 "802.11ac", else "Unknown".
std::string wifiPhyName(int mode);
// 1 "2Ghz", 2 "5Ghz", else "Unknown".
std::string channelBandName(int band);
// 1 "20Mhz", 2 "40Mhz", 3 "80Mhz", 4 "160Mhz", else "Unknown".
std::string channelWidthName(int width);

// The security mode of an access point from NetworkManager's privacy flag and its WPA and RSN
// key-management flags (PSK, 802.1X, SAE).
int wifiSecurityMode(std::uint32_t flags, std::uint32_t wpaFlags, std::uint32_t rsnFlags);

struct WifiChannel {
  int number = 0;
  int band = 0;  // 1 2.4 GHz, 2 5 GHz, 3 6 GHz
};
std::optional<WifiChannel> channelOfFrequency(std::uint32_t megahertz);

// Signal and noise in dBm per interface, from /proc/net/wireless.
struct WifiSignal {
  std::optional<int> rssi;
  std::optional<int> noise;
};
std::map<std::string, WifiSignal> parseProcNetWireless(std::string_view text);

}  // namespace oblanto
