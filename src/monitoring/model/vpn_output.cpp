/*
 * Finds the tunnel's interface and address in the VPN program's output. The netlink line is tried
 * first; if it is absent or malformed, the older ifconfig form is searched, and each way that can
 * fail sets its own error text.
 */
#include "monitoring/model/vpn_output.h"

#include <vector>

#include "base/text.h"

namespace oblanto {
namespace {

bool fromNetlinkLine(std::string_view output, VpnInfo& info) {
  constexpr std::string_view marker = "net_addr_v4_add: ";
  // Searching from the end picks the latest connection when the output holds several.
  const std::size_t at = output.rfind(marker);
  if (at == std::string_view::npos) return false;
  std::string_view line = output.substr(at + marker.size());
  line = line.substr(0, line.find('\n'));
  const auto p = blankSeparatedWords(line);  // "10.8.0.2/24" "dev" "tun0"
  if (p.size() < 3 || p[1] != "dev") return false;
  info.name = std::string(p[2]);
  info.address = std::string(p[0].substr(0, p[0].find('/')));
  return true;
}

}  // namespace

VpnInfo vpnInfoFromOutput(std::string_view output) {
  VpnInfo info;
  if (fromNetlinkLine(output, info)) return info;
  const std::size_t mtu = output.rfind("mtu");
  if (mtu == std::string_view::npos) {
    info.error = "VPN: could not find mtu string in vpn output file";
    return info;
  }
  // Clamped so the subtraction cannot wrap below zero. With "mtu" at 250 the window covers
  // positions 150 to 250.
  const std::size_t start = mtu > 100 ? mtu - 100 : 0;
  const std::string_view window = output.substr(start, mtu + 1 - start);
  const std::size_t ifconfig = window.find("/sbin/ifconfig");
  if (ifconfig == std::string_view::npos) {
    info.error = "VPN: could not find ifconfig string in vpn output file";
    return info;
  }
  const auto p = blankSeparatedWords(window.substr(ifconfig + std::string_view("/sbin/ifconfig").size()));
  if (p.size() < 2) {
    info.error = "VPN info array has not enough entries";
    return info;
  }
  info.name = std::string(p[0]);
  info.address = std::string(p[1]);
  return info;
}

}  // namespace oblanto
