/*
 * Checks the wake-on-LAN sender at three depths: the bytes it builds for an address, the datagram
 * a loopback socket receives, and the frames captured between two network namespaces. The first
 * two compare with expectedPacket, which builds the packet independently. The last compares with
 * what wakeonlan and etherwake send, read back from the capture by readCapture. It needs root and
 * four installed tools and is skipped without them; the sending goes through a separate probe
 * program, because the sender has to run inside a namespace.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/wake_on_lan/awake.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using Bytes = std::vector<std::uint8_t>;

// For a six-byte address and 20 repeats this gives 6 + 20 * 6 = 126 bytes.
Bytes expectedPacket(const Bytes& address, int repeats) {
  Bytes packet(6, 0xFF);
  for (int i = 0; i < repeats; ++i) packet.insert(packet.end(), address.begin(), address.end());
  return packet;
}

TEST(MagicPacket, SixFfThenTheAddressTwentyTimes) {
  const auto packet = Awake::magicPacket("AA:BB:CC:DD:EE:FF");
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->size(), 126u);
  EXPECT_EQ(*packet, expectedPacket({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}, 20));
  // One hex digit per group is enough, in lower case too: "a" reads as 0x0A.
  EXPECT_EQ(*Awake::magicPacket("a:b:c:d:e:f"), expectedPacket({0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}, 20));
}

TEST(MagicPacket, AnAddressThatIsNotSixHexBytesIsRefused) {
  // Each text breaks one rule, among them a group of three digits, an empty group, five groups and
  // seven. In the last one the trailing blank makes "F " two characters long, so a check of the
  // group length alone would let it pass.
  for (const char* mac : {"GG:BB:CC:DD:EE:FF", "AAA:BB:CC:DD:EE:FF", "AA::CC:DD:EE:FF", "AA:BB:CC:DD:EE",
                          "AA:BB:CC:DD:EE:FF:00", "", "AA-BB-CC-DD-EE-FF", "AA:BB:CC:DD:EE:F "}) {
    EXPECT_FALSE(Awake::magicPacket(mac)) << mac;
    // Host and port are usable here, so only the address can cause the error.
    const auto error = Awake::sendMagicPacket({mac, "127.0.0.1", 9});
    ASSERT_TRUE(error) << mac;
    EXPECT_EQ(error->kind, Awake::WakeError::Kind::InvalidDevice);
  }
  // The result is an optional error, so true means failure. The address is fine this time; names
  // under .invalid are reserved and do not resolve.
  EXPECT_TRUE(Awake::sendMagicPacket({"AA:BB:CC:DD:EE:FF", "no-such-host.invalid", 9}));
}

TEST(MagicPacket, GoesToThePortOfAHostByName) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero, so the kernel picks a free one; getsockname then tells which.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  socklen_t size = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  const auto port = ntohs(local.sin_port);

  EXPECT_FALSE(Awake::sendMagicPacket({"01:23:45:67:89:ab", "localhost", port}));
  pollfd ready{fd, POLLIN, 0};
  // The wait is bounded, so a lost datagram fails the test after 10 s instead of blocking in recv.
  ASSERT_EQ(poll(&ready, 1, 10000), 1);
  // Larger than the 126 bytes expected, so a packet that is too long shows up as such and is not
  // cut to fit.
  Bytes received(512);
  const auto n = recv(fd, received.data(), received.size(), 0);
  close(fd);
  // recv returns -1 on failure; clamped to 0, it gives an empty packet and not a huge size after
  // the cast.
  received.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  EXPECT_EQ(received, expectedPacket({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}, 20));
}

// The payloads of a capture file: UDP payloads to port 9, and wake-on-LAN Ethernet frames.
struct Captured {
  std::vector<Bytes> udp, ethernet;
};

// Walks a pcap file: a 24-byte file header, then records of a 16-byte header and the frame. A
// missing or short file gives an empty result, which the size checks of the caller catch.
Captured readCapture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string all(std::istreambuf_iterator<char>(in), {});
  Captured out;
  if (all.size() < 24) return out;
  std::size_t at = 24;
  while (at + 16 <= all.size()) {
    std::uint32_t length = 0;
    // The captured length sits at offset 8 of the record header, in the byte order of the machine
    // that wrote the file, which is this one. The copy avoids a misaligned read.
    std::memcpy(&length, all.data() + at + 8, 4);
    const auto* frame = reinterpret_cast<const std::uint8_t*>(all.data() + at + 16);
    at += 16 + length;
    // A record cut off at the end of the file stops the walk before its bytes are touched.
    if (at > all.size() || length < 14) break;
    const int type = frame[12] << 8 | frame[13];
    if (type == 0x0842) {
      out.ethernet.emplace_back(frame + 14, frame + length);
    } else if (type == 0x0800 && length > 14 + 20 + 8 && frame[14 + 9] == 17) {
      // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes of IP header.
      const std::size_t ip = (frame[14] & 0x0F) * 4;
      const std::uint8_t* udp = frame + 14 + ip;
      if ((udp[2] << 8 | udp[3]) == 9) out.udp.emplace_back(udp + 8, frame + length);
    }
  }
  return out;
}

// Two network namespaces joined by a veth pair; tcpdump on the far end records what our sender
// and the reference tools (wakeonlan over UDP, etherwake as an Ethernet frame) put on the wire.
TEST(WakeOnLan, OnTheWireOurPacketStartsWithTheReferencePacket) {
  const char* probe = OBLANTO_WAKE_PROBE;
  if (geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
  for (const char* tool : {"/usr/bin/tcpdump", "/usr/bin/wakeonlan", "/usr/sbin/etherwake", "/usr/sbin/ip"})
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << tool << " is missing";
  testing::TempDir dir;
  // The process id keeps the namespaces of parallel runs apart.
  const std::string tag = std::to_string(getpid());
  const std::string a = "wolA" + tag, b = "wolB" + tag;
  const std::string capture = (dir / "wol.pcap").string(), log = (dir / "tcpdump.log").string();
  const std::string mac = "52:54:00:12:34:56";
  // The capture must be listening before anything is sent, so the script polls the log of tcpdump,
  // up to 200 * 0.05 = 10 s, and exits with 3 if that fails. It exits with 4 when three packets
  // have not arrived in time. The trap removes both namespaces on either way out.
  const std::string script =
      "set -e\n"
      "cleanup() { [ -n \"$dump\" ] && kill -INT $dump 2>/dev/null; wait 2>/dev/null; ip netns del " +
      a +
      " 2>/dev/null;"
      " ip netns del " +
      b +
      " 2>/dev/null; }\ntrap cleanup EXIT\n"
      "ip netns add " +
      a + "\nip netns add " + b +
      "\n"
      "ip -n " +
      a + " link add veth0 type veth peer name veth1 netns " + b +
      "\n"
      "ip -n " +
      a +
      " addr add 10.77.0.1/24 broadcast 10.77.0.255 dev veth0\n"
      "ip -n " +
      b +
      " addr add 10.77.0.2/24 broadcast 10.77.0.255 dev veth1\n"
      "ip -n " +
      a + " link set veth0 up\nip -n " + b +
      " link set veth1 up\n"
      "ip -n " +
      a +
      " link set lo up\n"
      "ip netns exec " +
      b + " tcpdump -i veth1 -U -n -w '" + capture + "' 'udp port 9 or ether proto 0x0842' 2>'" + log +
      "' &\n"
      "dump=$!\n"
      "i=0; until grep -q listening '" +
      log +
      "'; do i=$((i+1)); [ $i -lt 200 ] || exit 3; sleep 0.05; done\n"
      "ip netns exec " +
      a + " '" + probe + "' " + mac +
      " 10.77.0.255 9\n"
      "ip netns exec " +
      a + " wakeonlan -i 10.77.0.255 -p 9 " + mac +
      " >/dev/null\n"
      "ip netns exec " +
      a + " etherwake -i veth0 " + mac +
      "\n"
      "i=0; until [ $(tcpdump -r '" +
      capture +
      "' 2>/dev/null | wc -l) -ge 3 ]; do i=$((i+1)); [ $i -lt 200 ] || exit 4;"
      " sleep 0.05; done\n";
  std::ofstream(dir / "run.sh") << script;
  const int status = std::system(("/bin/sh '" + (dir / "run.sh").string() + "'").c_str());
  ASSERT_EQ(status, 0) << "the namespace script failed; tcpdump said:\n" << std::ifstream(log).rdbuf();

  const Captured captured = readCapture(capture);
  ASSERT_EQ(captured.udp.size(), 2u);
  ASSERT_EQ(captured.ethernet.size(), 1u);
  // The script runs the probe before wakeonlan, and the order in the capture follows from that.
  const Bytes& ours = captured.udp[0];
  const Bytes& wakeonlan = captured.udp[1];
  ASSERT_EQ(ours.size(), 126u);
  ASSERT_GE(wakeonlan.size(), 102u);
  ASSERT_GE(captured.ethernet[0].size(), 102u);
  // 102 bytes are 6 + 16 * 6, the part shared with the reference tools; the remaining 24 of ours
  // are four more repeats.
  EXPECT_EQ(Bytes(ours.begin(), ours.begin() + 102), Bytes(wakeonlan.begin(), wakeonlan.begin() + 102));
  EXPECT_EQ(Bytes(ours.begin(), ours.begin() + 102),
            Bytes(captured.ethernet[0].begin(), captured.ethernet[0].begin() + 102));
}

}  // namespace
}  // namespace oblanto
