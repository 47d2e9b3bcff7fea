/*
 * Asks nl80211 for an interface's channel and its station, and turns the answers into the numbers
 * of a WifiLink. readWifiLink opens one generic netlink socket and sends both requests over it
 * through ask, which copies the answers' bytes; the two parse functions work on those bytes alone
 * and need no socket. The interface is asked first, because its frequency decides how a legacy
 * rate of the station is classed. A request that fails leaves its field empty, and only a link
 * with neither field is dropped.
 */
#include "platform/network/wifi_link.h"

#include <linux/nl80211.h>
#include <net/if.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <memory>
#include <vector>

#include "base/logging/log.h"

namespace oblanto {
namespace {

// The attributes of a generic netlink message of nl80211, or none when it is not a whole one of
// `command`.
bool parseAttributes(std::span<const std::uint8_t> message, std::uint8_t command,
                     std::array<nlattr*, NL80211_ATTR_MAX + 1>& attributes, std::vector<std::uint8_t>& copy) {
  if (message.size() < NLMSG_HDRLEN + GENL_HDRLEN) return false;
  // libnl reads in place: an aligned copy of our own.
  copy.assign(message.begin(), message.end());
  auto* header = reinterpret_cast<nlmsghdr*>(copy.data());
  // The length in the header is the message's own claim: it must cover both headers and stay
  // within the bytes at hand, or the parse below would read past the copy.
  if (header->nlmsg_len < NLMSG_HDRLEN + GENL_HDRLEN || header->nlmsg_len > copy.size()) return false;
  auto* generic = static_cast<genlmsghdr*>(nlmsg_data(header));
  if (generic->cmd != command) return false;
  return genlmsg_parse(header, 0, attributes.data(), NL80211_ATTR_MAX, nullptr) == 0;
}

// Both 20 MHz kinds give 1, and 80+80 MHz counts as 160 MHz, so 4; a width such as 10 or 320 MHz
// gives 0.
int widthOf(std::uint32_t width) {
  switch (width) {
    case NL80211_CHAN_WIDTH_20_NOHT:
    case NL80211_CHAN_WIDTH_20: return 1;
    case NL80211_CHAN_WIDTH_40: return 2;
    case NL80211_CHAN_WIDTH_80: return 3;
    case NL80211_CHAN_WIDTH_80P80:
    case NL80211_CHAN_WIDTH_160: return 4;
    default: return 0;
  }
}

// A legacy rate in 100 kb/s: 802.11a on 5 GHz and above, 802.11b for its four rates on 2.4 GHz,
// else 802.11g.
int legacyMode(std::uint32_t rate, std::uint32_t frequencyMHz) {
  // A rate of 540 (54 Mb/s) gives 1 at 5180 MHz but 3 at 2437 MHz. An unknown frequency comes in
  // as 0 and is classed like 2.4 GHz.
  if (frequencyMHz >= 4900) return 1;
  if (rate == 10 || rate == 20 || rate == 55 || rate == 110) return 2;
  return 3;
}

}  // namespace

std::optional<Nl80211Interface> parseNl80211Interface(std::span<const std::uint8_t> message) {
  std::array<nlattr*, NL80211_ATTR_MAX + 1> a{};
  // The pointers in `a` lead into this buffer, so it has to live as long as they are read.
  std::vector<std::uint8_t> copy;
  if (!parseAttributes(message, NL80211_CMD_NEW_INTERFACE, a, copy)) return std::nullopt;
  Nl80211Interface out;
  // The attributes are parsed without a policy, so their length is checked here before four bytes
  // are read.
  if (a[NL80211_ATTR_CHANNEL_WIDTH] != nullptr && nla_len(a[NL80211_ATTR_CHANNEL_WIDTH]) >= 4)
    out.channelWidth = widthOf(nla_get_u32(a[NL80211_ATTR_CHANNEL_WIDTH]));
  if (a[NL80211_ATTR_WIPHY_FREQ] != nullptr && nla_len(a[NL80211_ATTR_WIPHY_FREQ]) >= 4)
    out.frequencyMHz = nla_get_u32(a[NL80211_ATTR_WIPHY_FREQ]);
  return out;
}

std::optional<int> parseNl80211StationPhy(std::span<const std::uint8_t> message, std::uint32_t frequencyMHz) {
  std::array<nlattr*, NL80211_ATTR_MAX + 1> a{};
  std::vector<std::uint8_t> copy;
  if (!parseAttributes(message, NL80211_CMD_NEW_STATION, a, copy) || a[NL80211_ATTR_STA_INFO] == nullptr)
    return std::nullopt;
  std::array<nlattr*, NL80211_STA_INFO_MAX + 1> station{};
  if (nla_parse_nested(station.data(), NL80211_STA_INFO_MAX, a[NL80211_ATTR_STA_INFO], nullptr) != 0 ||
      station[NL80211_STA_INFO_TX_BITRATE] == nullptr)
    return std::nullopt;
  std::array<nlattr*, NL80211_RATE_INFO_MAX + 1> rate{};
  if (nla_parse_nested(rate.data(), NL80211_RATE_INFO_MAX, station[NL80211_STA_INFO_TX_BITRATE], nullptr) != 0)
    return std::nullopt;
  // The kind of MCS index present tells the generation, tried from the newest down; a rate with
  // none of them is a legacy one.
  if (rate[NL80211_RATE_INFO_EHT_MCS] != nullptr || rate[NL80211_RATE_INFO_HE_MCS] != nullptr) return 6;
  if (rate[NL80211_RATE_INFO_VHT_MCS] != nullptr) return 5;
  if (rate[NL80211_RATE_INFO_MCS] != nullptr) return 4;
  std::uint32_t legacy = 0;
  // The 32-bit rate is preferred and the 16-bit one is the fallback; with neither, or a rate of 0,
  // there is no mode.
  if (rate[NL80211_RATE_INFO_BITRATE32] != nullptr && nla_len(rate[NL80211_RATE_INFO_BITRATE32]) >= 4)
    legacy = nla_get_u32(rate[NL80211_RATE_INFO_BITRATE32]);
  else if (rate[NL80211_RATE_INFO_BITRATE] != nullptr && nla_len(rate[NL80211_RATE_INFO_BITRATE]) >= 2)
    legacy = nla_get_u16(rate[NL80211_RATE_INFO_BITRATE]);
  if (legacy == 0) return std::nullopt;
  return legacyMode(legacy, frequencyMHz);
}

namespace {

// Freeing the socket also closes it, so each return from readWifiLink ends the connection.
struct SocketDeleter {
  void operator()(nl_sock* s) const { nl_socket_free(s); }
};
struct MessageDeleter {
  void operator()(nl_msg* m) const { nlmsg_free(m); }
};

// The answers of one request, each as the bytes of its message.
std::optional<std::vector<std::vector<std::uint8_t>>> ask(nl_sock* socket, int family, std::uint8_t command,
                                                          unsigned interfaceIndex, bool dump) {
  std::unique_ptr<nl_msg, MessageDeleter> request(nlmsg_alloc());
  if (!request ||
      genlmsg_put(request.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, dump ? NLM_F_DUMP : 0, command, 0) == nullptr ||
      nla_put_u32(request.get(), NL80211_ATTR_IFINDEX, interfaceIndex) != 0)
    return std::nullopt;
  std::vector<std::vector<std::uint8_t>> answers;
  auto collect = [](nl_msg* message, void* into) -> int {
    const nlmsghdr* header = nlmsg_hdr(message);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(header);
    // libnl releases the message after the callback, hence the copy of its whole length, header
    // included, as the parse functions expect it.
    static_cast<std::vector<std::vector<std::uint8_t>>*>(into)->emplace_back(bytes, bytes + header->nlmsg_len);
    return NL_OK;
  };
  // The socket keeps the address of this call's `answers`, so after the return nothing may be
  // received on it until the next ask has set its own.
  if (nl_socket_modify_cb(socket, NL_CB_VALID, NL_CB_CUSTOM, collect, &answers) < 0) return std::nullopt;
  if (nl_send_auto(socket, request.get()) < 0) return std::nullopt;
  // Up to the acknowledgement, or the end of the dump.
  if (nl_recvmsgs_default(socket) < 0) return std::nullopt;
  return answers;
}

}  // namespace

std::optional<WifiLink> readWifiLink(const std::string& interfaceName) {
  const unsigned index = if_nametoindex(interfaceName.c_str());
  if (index == 0) return std::nullopt;
  std::unique_ptr<nl_sock, SocketDeleter> socket(nl_socket_alloc());
  if (!socket || genl_connect(socket.get()) != 0) {
    LOG_DEBUG("Wi-Fi link of {}: no generic netlink", interfaceName);
    return std::nullopt;
  }
  // A kernel that does not answer within a second tells nothing: the heartbeat does not wait on it.
  timeval timeout{1, 0};
  // Set before the family is resolved, since that already waits for an answer. The limit holds for
  // each receive, so the waits of one call can add up to more than a second.
  setsockopt(nl_socket_get_fd(socket.get()), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  const int family = genl_ctrl_resolve(socket.get(), NL80211_GENL_NAME);
  if (family < 0) {
    LOG_DEBUG("Wi-Fi link of {}: the kernel has no nl80211", interfaceName);
    return std::nullopt;
  }
  WifiLink link;
  std::uint32_t frequency = 0;
  if (auto answers = ask(socket.get(), family, NL80211_CMD_GET_INTERFACE, index, false)) {
    for (const auto& bytes : *answers) {
      if (auto parsed = parseNl80211Interface(bytes)) {
        link.channelWidth = parsed->channelWidth;
        frequency = parsed->frequencyMHz.value_or(0);
      }
    }
  }
  // The access point is the one station of a connected interface.
  if (auto answers = ask(socket.get(), family, NL80211_CMD_GET_STATION, index, true)) {
    // Should several stations answer, the last one that yields a mode wins; one without a mode
    // leaves the earlier result in place.
    for (const auto& bytes : *answers)
      if (auto mode = parseNl80211StationPhy(bytes, frequency)) link.phyMode = mode;
  }
  if (!link.phyMode && !link.channelWidth) return std::nullopt;
  return link;
}

}  // namespace oblanto
