// The OSC decoder on packets a hostile sender on the TUIO port can make.
#include <gtest/gtest.h>

#include <string>

#include "input/osc_packet_decoder.h"

namespace oblanto {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(OscPacketDecoder, AMessageThatDeclaresABlobIsNoMessage) {
  // "/tuio/2Dcur"-like address, then ",siffbff" with a blob whose length is 0xfffffffb: liblo's
  // own check of that length overflowed and read far past the packet.
  const std::string hostile = std::string("u/iot/2Dcur#bundle\0\0", 20) + std::string(",siffbff\0\0\0\0", 12) +
                              std::string("set\0\0\0\0", 7) + bytes({7, 0x3d, 0xcc, 0xff, 0xff, 0xff, 0xfb, 0, 0});
  EXPECT_TRUE(decodeOscPacket(hostile.data(), hostile.size()).empty());
  const std::string blob = std::string("/tuio/2Dcur\0,b\0\0", 16) + bytes({0, 0, 0, 4, 1, 2, 3, 4});
  EXPECT_TRUE(decodeOscPacket(blob.data(), blob.size()).empty());
  // A plain message still decodes.
  const std::string alive = std::string("/tuio/2Dcur\0,si\0", 16) + std::string("alive\0\0\0", 8) + bytes({0, 0, 0, 7});
  const auto decoded = decodeOscPacket(alive.data(), alive.size());
  ASSERT_EQ(decoded.size(), 1U);
  ASSERT_TRUE(decoded[0].address.has_value());
  EXPECT_EQ(*decoded[0].address, "/tuio/2Dcur");
}

}  // namespace
}  // namespace oblanto
