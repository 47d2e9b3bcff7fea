#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace oblanto {

// The address of a device endpoint rendered from its template. Scheme, host and port are taken
// from the template as written, so template data can never aim the request (and its credentials)
// at another host; the data's texts are percent-encoded into the rest. A template that does not
// render is used as written.
struct EndpointAddress {
  std::string url;         // empty when refused
  std::string refusal;     // why it was refused; empty when the address is usable
  bool asWritten = false;  // the template did not render: `url` holds its text as written
};

// Refused: no literal "http://" or "https://" authority, a tag inside it, or a user name or
// password in it (credentials travel in a header, never in an address).
EndpointAddress renderEndpointAddress(const std::string& templateText, const nlohmann::json& data);

}  // namespace oblanto
