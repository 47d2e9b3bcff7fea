#pragma once

// What the kernel's Wi-Fi layer (nl80211) tells of an interface's link: the PHY mode of the
// connection and the channel width, numbered as the monitoring names them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace oblanto {

struct WifiLink {
  // 1 802.11a, 2 802.11b, 3 802.11g, 4 802.11n, 5 802.11ac, 6 802.11ax and later; none: no link.
  std::optional<int> phyMode;
  // 1 20 MHz, 2 40 MHz, 3 80 MHz, 4 160 MHz, 0 any other; none: no channel.
  std::optional<int> channelWidth;
};

// One answer of nl80211, the bytes of its netlink message (header included). An answer that is
// not one of the kind asked, cut short or malformed gives nothing.
// NL80211_CMD_NEW_INTERFACE (the answer to GET_INTERFACE): the channel width, and the band's
// frequency for the PHY mode of a legacy rate.
struct Nl80211Interface {
  std::optional<int> channelWidth;
  std::optional<std::uint32_t> frequencyMHz;
};
std::optional<Nl80211Interface> parseNl80211Interface(std::span<const std::uint8_t> message);
// NL80211_CMD_NEW_STATION (the answer to GET_STATION, for the access point): the PHY mode of its
// transmit rate on a band of `frequencyMHz`.
std::optional<int> parseNl80211StationPhy(std::span<const std::uint8_t> message, std::uint32_t frequencyMHz);

// Asks the kernel over generic netlink; none when the interface is no Wi-Fi interface, the
// kernel has no nl80211 or the answers cannot be read.
std::optional<WifiLink> readWifiLink(const std::string& interfaceName);

}  // namespace oblanto
