/*
 * Reads host, port and data from the method's parameters by name, refusing the action with an
 * exception before a partly filled result can leave.
 */
#include "input/model/network_send_params.h"

#include <charconv>

#include "input/model/event_handling_error.h"

namespace oblanto {

NetworkSend readNetworkSend(const EventAction& action) {
  using K = EventHandlingError::Kind;
  const auto params = paramsDictionary(action.method.params);
  if (params.empty()) throw EventHandlingError(K::missingParams, action);
  const auto host = params.find("host");
  const auto data = params.find("data");
  const auto port = params.find("port");
  if (host == params.end() || data == params.end() || port == params.end())
    throw EventHandlingError(K::missingParams, action);
  const std::string& portText = port->second;
  unsigned value = 0;
  // from_chars takes no blanks and, for an unsigned value, no minus sign. It stops at the first
  // non-digit, so "80a" parses as 80 and only the end test refuses it.
  const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
  if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || value > 65535)
    throw EventHandlingError(EventAction::Param{"port", portText});
  return NetworkSend{host->second, static_cast<std::uint16_t>(value), dataFromString(data->second)};
}

}  // namespace oblanto
