#pragma once

#include <QUrl>

#include <filesystem>
#include <optional>

namespace oblanto {

// The VIOOH folder: "viooh" in the folder "external" of the application-support folder (which is
// made when missing; the VIOOH folder itself is not); none when "external" cannot be had.
std::optional<std::filesystem::path> vioohDirectory();

// The local file of a creative URL: <folder>/<host>/<the decoded path's components>. Only an http
// or https URL with a DNS name or an IP address as its host has one; a path component "." or "..",
// a URL without a path, or a file that would lie outside the folder (a link on the way) has none.
// A query goes into the file name as a short hash before the extension, so URLs that differ only
// in their query never share a file; port and fragment play no part.
std::optional<std::filesystem::path> vioohLocalFile(const QUrl& url, const std::filesystem::path& folder);

// The files of the folder the client keeps for itself at its top, never creatives.
inline constexpr const char* kVioohPendingPopsFile = "pending-pops.json";
inline constexpr const char* kVioohStoredTimesFile = "stored-times.json";

}  // namespace oblanto
