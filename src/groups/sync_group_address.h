#pragma once

#include <chrono>
#include <cstdint>

namespace oblanto {

// Where every player of a sync group meets: one multicast group and port, for sending and binding.
inline constexpr const char* kSyncGroupAddress = "239.255.1.10";
inline constexpr std::uint16_t kSyncPort = 48500;
// A socket that could not be set up is tried again after this pause; one that is open is closed
// and set up again after the second.
inline constexpr std::chrono::milliseconds kSyncRetryPause{1000};
inline constexpr std::chrono::milliseconds kSyncClosePause{1000};

}  // namespace oblanto
