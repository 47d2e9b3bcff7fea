#pragma once

// The address of a web request action: trimmed, given "http://" when it has no web scheme, and
// filled from the template data. Filled values are percent-encoded, so data only ever lands in a
// path segment, a query value or the fragment, never in the scheme, the host or the port.

#include <nlohmann/json.hpp>

#include <string>

namespace oblanto {

// Trims white space and line breaks, then puts "http://" in front unless the text starts with
// "http://" or "https://" (case matters).
void normalizeRequestURL(std::string& text);

// The normalised address with its tags filled from `data`; a template that cannot be made or
// rendered is kept unfilled. Throws EventHandlingError invalidRequestUrl (with the unfilled text)
// when a tag stands before the end of the host.
std::string fillRequestURL(const std::string& normalized, const nlohmann::json& data);

}  // namespace oblanto
