// libFuzzer target: any bytes as what a peer sends over a hand-over connection, framed into
// messages, each read as a peer message and answered as a hand-over. Must never crash or hang;
// a message read is one the library's own parser takes too, within the bounds of values and
// nesting, and its reply is written whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "groups/model/message_framer.h"
#include "groups/model/peer_message.h"

using namespace oblanto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MessageFramer framer(4096);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // In two pieces, as the network may cut them.
  std::vector<std::string> messages = framer.append(bytes.substr(0, size / 2));
  for (std::string& m : framer.append(bytes.substr(size / 2))) messages.push_back(std::move(m));
  for (std::string& text : messages) {
    const bool valid = nlohmann::json::accept(text);
    auto read = readPeerMessage(text);
    if (auto* fault = std::get_if<PeerMessageFault>(&read)) {
      if (*fault == PeerMessageFault::notObject && !valid) __builtin_trap();
      continue;
    }
    if (!valid) __builtin_trap();
    PeerMessage& message = std::get<PeerMessage>(read);
    if (!message.keys.is_object()) __builtin_trap();
    for (const auto& [lower, sent] : message.names)
      if (!message.keys.contains(lower)) __builtin_trap();
    FlingoData placement;
    PeerReply reply = flingoReply(std::move(message), false, placement);
    const std::string out = reply.json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!nlohmann::json::accept(out)) __builtin_trap();
  }
  return 0;
}
