#pragma once

// The messages of one OSC packet (a message, or a bundle of messages and bundles), parsed by
// liblo. A packet that is no OSC gives nothing; a bundle gives at most `limit` messages.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/model/osc_message.h"

namespace oblanto {

std::vector<OscMessage> decodeOscPacket(const char* data, std::size_t size, std::size_t limit = SIZE_MAX);

}  // namespace oblanto
