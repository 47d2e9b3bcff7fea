#pragma once

// The address and user-agent rules of web components: what the content's text becomes before the
// page loads it, and how the player names itself to the sites it shows.

#include <optional>
#include <string>

namespace oblanto {

// Blanks and tabs trimmed at both ends, "https://" in front unless it starts with "http://" or
// "https://" (case-sensitive), a YouTube watch page turned into its embedded player, every blank
// written as "%20". Whether the result parses as a URL is the caller's test.
std::string websiteAddress(const std::string& text);

// The player part is the "browser" metadata value when it is not empty, else the Safari version
// and "Oblanto/" with the player version.
std::string webUserAgent(const std::optional<std::string>& browser, const std::string& playerVersion);

// A level as the shortest decimal text that reads back as the same float ("0.5", "1.0").
std::string volumeLiteral(float level);

}  // namespace oblanto
