// The sync group on the command line (built, not installed):
//   oblanto-synctool listen            every datagram to 239.255.1.10:48500 as one line:
//                                      "<CLOCK_MONOTONIC s> <sender> <tag> <text form>"
//   oblanto-synctool send [--stamp] TEXT
//                                      one message from its text form ('action: syncid_status
//                                      statusid: "s1"'); --stamp fills clock and uuid
// With a group key in the managed configuration ("sync.groupKey"), send tags the message and
// listen says whether each tag is valid ("tag-ok", "tag-bad"); without one it prints "-".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <google/protobuf/text_format.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/uuid.h"
#include "groups/configured_group_key.h"
#include "groups/frame_log.h"
#include "groups/model/sync_codec.h"
#include "groups/model/sync_limits.h"
#include "groups/sync_group_address.h"

namespace {

using namespace oblanto;

int usage() {
  std::fprintf(stderr, "usage: oblanto-synctool listen | send [--stamp] TEXT\n");
  return 2;
}

// The address built from the constants in sync_group_address.h; port and address go in network
// byte order. Only send uses it, as listen binds to the wildcard address and names the group in
// its join request.
sockaddr_in groupAddress() {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kSyncPort);
  inet_pton(AF_INET, kSyncGroupAddress, &to.sin_addr);
  return to;
}

// Joins the group and prints a line per datagram until receiving fails, so it returns only with 1.
// A bad tag or an undecodable message is printed like the rest and doesn't end the loop.
int listen(const ConfiguredGroupKey& key) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  // Must come before bind: it lets this socket share the port with others on the host that set the
  // option too.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(kSyncPort);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  ip_mreq join{};
  inet_pton(AF_INET, kSyncGroupAddress, &join.imr_multiaddr);
  join.imr_interface.s_addr = htonl(INADDR_ANY);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
    std::fprintf(stderr, "cannot join %s:%u: %s\n", kSyncGroupAddress, kSyncPort, std::strerror(errno));
    return 1;
  }
  // Line buffering holds even when the output goes to a pipe or file, so each datagram shows up as
  // it comes.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  // Larger than the largest UDP payload over IPv4 (65507 bytes), so no datagram is cut. The next
  // receive overwrites it, so views into it last for one pass of the loop.
  std::string buffer(65536, '\0');
  for (;;) {
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
    // Taken before the tag check and decoding, so their time doesn't count.
    const double stamp = double(FrameLog::monotonicNs()) / 1e9;
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "receiving failed: %s\n", std::strerror(errno));
      return 1;
    }
    char sender[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
    const std::string_view bytes(buffer.data(), std::size_t(n));
    const char* tag = key.get() == nullptr ? "-" : key.get()->verify(bytes) ? "tag-ok" : "tag-bad";
    const SyncDatagram datagram = readSyncDatagram(bytes);
    std::string text;
    if (datagram.message) {
      printer.PrintToString(*datagram.message, &text);
      while (!text.empty() && text.back() == ' ') text.pop_back();
    } else {
      // Without a message the refusal must be set, as it is dereferenced unchecked.
      text = "(" + std::string(toString(*datagram.refusal)) + ", " + std::to_string(n) + " bytes)";
    }
    std::printf("%.6f %s %s %s\n", stamp, sender, tag, text.c_str());
  }
}

// Returns 2 for text that doesn't parse, 1 when the key or the socket fails, 0 once the whole
// datagram is handed over.
int send(const ConfiguredGroupKey& key, const std::string& text, bool stamp) {
  SyncMessage message;
  if (!google::protobuf::TextFormat::ParseFromString(text, &message)) {
    std::fprintf(stderr, "not the text form of a sync message: %s\n", text.c_str());
    return 2;
  }
  // Replaces a clock or uuid given in the text. This is wall time in seconds, not comparable with
  // listen's monotonic stamps. It must precede encoding and signing, which work on the finished
  // message.
  if (stamp) {
    message.set_clock(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    message.set_uuid(makeUuidV4());
  }
  if (key.unusable()) return 1;  // logged by readConfiguredGroupKey
  std::string bytes = encodeSyncMessage(message);
  if (key.get() != nullptr) bytes = key.get()->sign(std::move(bytes));
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  // One hop: the datagram stays on the local network.
  const unsigned char ttl = 1;
  // Delivers a copy to group members on this host, so a listen running here sees it too.
  const unsigned char loop = 1;
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  const sockaddr_in to = groupAddress();
  if (fd < 0 || sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
                    ssize_t(bytes.size())) {
    std::fprintf(stderr, "sending failed: %s\n", std::strerror(errno));
    return 1;
  }
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  const ConfiguredGroupKey key = readConfiguredGroupKey();
  if (command == "listen" && argc == 2) return listen(key);
  if (command == "send") {
    // The option counts only with a text after it: "send --stamp" alone has argc 3, so "--stamp"
    // itself is taken as the text and fails to parse.
    const bool stamp = argc == 4 && std::string(argv[2]) == "--stamp";
    if (argc != (stamp ? 4 : 3)) return usage();
    return send(key, argv[argc - 1], stamp);
  }
  return usage();
}
