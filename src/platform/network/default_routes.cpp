/*
 * Asks the kernel for its routes over netlink, one dump for IPv4 and one for IPv6, each on its own
 * socket, and keeps the unicast default routes of the main table. A dump is read message by
 * message until the kernel marks its end, and the attributes of each fitting message become one
 * record. The merged list is then sorted by preference. Only a failed IPv4 dump makes the whole
 * read fail.
 */
#include "platform/network/default_routes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace oblanto {
namespace {

// Limits the wait for each datagram, not for the dump as a whole.
constexpr int kReplyWaitMs = 2000;

// Closes the descriptor on every way out of dumpFamily, which has many early returns.
class NetlinkSocket {
 public:
  NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
  ~NetlinkSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Appends the default routes of one family; false when the dump failed.
bool dumpFamily(int family, std::uint32_t sequence, std::vector<DefaultRoute>& routes) {
  NetlinkSocket socket;
  if (socket.fd() < 0) return false;
  struct {
    nlmsghdr header;
    rtmsg message;
  } request{};
  // The length counts the netlink header and the payload, 16 + 12 = 28 bytes, and sendto sends
  // exactly that many.
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = sequence;
  request.message.rtm_family = static_cast<unsigned char>(family);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(socket.fd(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return false;

  // Aligned because the messages are read in place through nlmsghdr pointers.
  alignas(nlmsghdr) char buffer[32768];
  // A dump may span several datagrams, so running out of messages in one only leads to the next
  // receive; NLMSG_DONE is the one successful end.
  for (;;) {
    pollfd ready{socket.fd(), POLLIN, 0};
    if (::poll(&ready, 1, kReplyWaitMs) <= 0) return false;
    const ssize_t length = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) return false;
    int remaining = int(length);
    // NLMSG_OK's own form compares the unsigned length with an int, which clang refuses.
    auto whole = [](const nlmsghdr* h, int left) {
      return left >= int(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) && h->nlmsg_len <= unsigned(left);
    };
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); whole(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      if (header->nlmsg_seq != sequence) continue;
      if (header->nlmsg_type == NLMSG_DONE) return true;
      if (header->nlmsg_type == NLMSG_ERROR) return false;
      if (header->nlmsg_type != RTM_NEWROUTE) continue;
      const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
      // A destination prefix of length 0 makes a route a default route; the type test leaves out
      // blackhole and unreachable entries.
      if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) continue;
      DefaultRoute found;
      found.ipv6 = route->rtm_family == AF_INET6;
      // This header field has only 8 bits. A table such as 1000 does not fit, so RTA_TABLE, when
      // present, overrides it.
      std::uint32_t table = route->rtm_table;
      int interfaceIndex = 0;
      int attributesLength = int(RTM_PAYLOAD(header));
      for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, attributesLength);
           attribute = RTA_NEXT(attribute, attributesLength)) {
        switch (attribute->rta_type) {
          case RTA_TABLE: table = *static_cast<const std::uint32_t*>(RTA_DATA(attribute)); break;
          case RTA_OIF: interfaceIndex = *static_cast<const int*>(RTA_DATA(attribute)); break;
          case RTA_PRIORITY: found.metric = *static_cast<const std::uint32_t*>(RTA_DATA(attribute)); break;
          case RTA_GATEWAY: {
            char text[INET6_ADDRSTRLEN] = {};
            if (::inet_ntop(route->rtm_family, RTA_DATA(attribute), text, sizeof text)) found.gateway = text;
            break;
          }
          default: break;
        }
      }
      char name[IF_NAMESIZE] = {};
      // A route without an outgoing interface keeps index 0 and is dropped, as is one whose
      // interface has gone since the dump.
      if (table != RT_TABLE_MAIN || interfaceIndex <= 0 || !::if_indextoname(unsigned(interfaceIndex), name)) continue;
      found.interfaceName = name;
      routes.push_back(std::move(found));
    }
  }
}

}  // namespace

std::optional<std::vector<DefaultRoute>> readDefaultRoutes() {
  std::vector<DefaultRoute> routes;
  if (!dumpFamily(AF_INET, 1, routes)) return std::nullopt;
  // A machine without IPv6 still has its IPv4 way out.
  (void)dumpFamily(AF_INET6, 2, routes);
  // IPv4 at metric 600, IPv6 at 100 and IPv4 at 100 come out as IPv4 100, IPv6 100, IPv4 600.
  // Routes equal in both respects keep the kernel's order.
  std::stable_sort(routes.begin(), routes.end(), [](const DefaultRoute& a, const DefaultRoute& b) {
    if (a.metric != b.metric) return a.metric < b.metric;
    return !a.ipv6 && b.ipv6;
  });
  return routes;
}

}  // namespace oblanto
