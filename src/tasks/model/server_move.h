#pragma once

namespace oblanto {

// How a test heartbeat to a new management server ended: the new server took it and its key is
// stored (moved), no heartbeat body could be built, the server could not be reached or gave no
// usable answer, or no public key came from it.
enum class ServerMove { moved, noHeartbeatBody, notReachable, noPublicKey };

}  // namespace oblanto
