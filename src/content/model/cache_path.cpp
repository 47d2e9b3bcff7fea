/*
 * Maps a remote URL to a file path inside the cache folder. cacheFilePath checks scheme and host,
 * then splits, decodes and checks the path one component at a time, adds a hash of the query to
 * the last name and joins the parts. Any doubtful part ends in no path at all rather than a
 * repaired one.
 */
#include "content/model/cache_path.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "content/model/sigv4_signer.h"

namespace oblanto {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isSafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; a plain C string would end before it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// "clip.mp4" with a query becomes "clip-1a2b3c4d.mp4": the extension stays for the players.
std::string withQueryHash(const std::string& name, const std::string& query) {
  const std::string hash = sha256Hex(query).substr(0, 8);
  const std::size_t dot = name.rfind('.');
  // A leading dot starts no extension, so the hash goes at the end: ".list" becomes ".list-" and
  // eight hex digits.
  if (dot == std::string::npos || dot == 0) return name + "-" + hash;
  return name.substr(0, dot) + "-" + hash + name.substr(dot);
}

}  // namespace

std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two more characters, so "a%4" is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexValue(text[i + 1]);
    const int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, the code of "/".
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<std::filesystem::path> cacheFilePath(const std::filesystem::path& cacheFolder, const CacheURLParts& url) {
  if (cacheFolder.empty()) return std::nullopt;
  const std::string scheme = lowerAscii(url.scheme);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  // Host names ignore case, so lower-casing lets "Example.com" and "example.com" share one folder.
  const std::string host = lowerAscii(url.host);
  if (!isSafeName(host)) return std::nullopt;
  if (url.encodedPath.size() < 2 || url.encodedPath.front() != '/') return std::nullopt;

  std::vector<std::string> components;
  std::string_view rest = std::string_view(url.encodedPath).substr(1);
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::optional<std::string> name = percentDecoded(rest.substr(0, slash));
    // An empty component is refused too, so "/a//b" and a path with a trailing "/" have no cache
    // file.
    if (!name || !isSafeName(*name)) return std::nullopt;
    components.push_back(*name);
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  // The hash covers the query as written, so two spellings of the same query get separate copies.
  if (!url.encodedQuery.empty()) components.back() = withQueryHash(components.back(), url.encodedQuery);

  std::filesystem::path file = cacheFolder / host;
  for (const std::string& c : components) file /= c;
  // Every component was checked; the prefix test guards the rule itself.
  const std::filesystem::path normal = file.lexically_normal();
  const std::filesystem::path base = cacheFolder.lexically_normal();
  auto [b, n] = std::mismatch(base.begin(), base.end(), normal.begin(), normal.end());
  // A cache folder written as "/cache/" normalises with an empty last component. That one is
  // allowed to differ from the host name standing in its place; any other mismatch means the path
  // has left the folder.
  if (b != base.end() && !(std::next(b) == base.end() && b->empty())) return std::nullopt;
  return normal;
}

}  // namespace oblanto
