#pragma once

#include <cstdint>

namespace oblanto {

// Where every player of a sync group meets: one multicast group and port, for sending and binding.
inline constexpr const char* kSyncGroupAddress = "239.255.1.10";
inline constexpr std::uint16_t kSyncPort = 48500;

}  // namespace oblanto
