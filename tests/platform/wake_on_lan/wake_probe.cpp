/*
 * Sends one magic packet to the address, host and optional port given as arguments; a failed send
 * exits with 1.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/wake_on_lan/awake.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  oblanto::Awake::Device device{argv[1], argv[2], static_cast<std::uint16_t>(argc > 3 ? std::atoi(argv[3]) : 9)};
  if (auto error = oblanto::Awake::sendMagicPacket(device)) {
    std::fprintf(stderr, "%s\n", error->reason.c_str());
    return 1;
  }
  return 0;
}
