#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// The pieces of a remote URL that name its copy in the media cache, as they stand in the URL
// (path and query still percent-encoded).
struct CacheURLParts {
  std::string scheme;
  std::string host;
  std::string encodedPath;
  std::string encodedQuery;  // empty without a query
};

// The file that keeps a copy of the URL: <cacheFolder>/<host>/<path components>. The encoded path
// is split on "/" before each component is decoded, so an escaped "/" or ".." stays one harmless
// name or is refused. None when the URL cannot be cached: a scheme other than http and https, no
// host, no path below the host, or a component that is empty, ".", "..", holds "/", "\" or NUL
// or a broken escape. A query adds a short hash of it to the file name, so URLs that differ only
// in their query keep separate copies.
std::optional<std::filesystem::path> cacheFilePath(const std::filesystem::path& cacheFolder, const CacheURLParts& url);

// The text of "%XX" escapes resolved; none for a broken escape.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace oblanto
