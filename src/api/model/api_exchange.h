#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace oblanto {

// One request as the dispatch sees it, taken from the server's parse.
struct ApiRequest {
  std::string method;                // "GET", "POST", "PUT", ...
  std::string path;                  // percent-decoded, beginning with "/"
  std::optional<std::string> query;  // the raw text after "?"; none when the target has no "?"
  std::string body;                  // POST only; empty means no body
  std::string remoteHost;            // the socket's peer address: IPv6 unbracketed, mapped IPv4 plain
  // Header values; none when the header is absent.
  std::optional<std::string> host;
  std::optional<std::string> authorization;
  std::optional<std::string> origin;
  std::optional<std::string> secFetchSite;
  std::optional<std::string> range;
};

// A part of a file that an answer streams: `length` bytes from `offset`.
struct FileSlice {
  std::filesystem::path path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const FileSlice&) const = default;
};

// What a route or the dispatch answers: a status, an optional body with its type (the bytes, or
// a part of a file that the server streams), and header lines.
struct ApiResponse {
  int status = 200;
  std::string body;
  std::string contentType;  // empty without body
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<FileSlice> file;  // in place of `body`

  static ApiResponse withStatus(int code) { return ApiResponse{code, {}, {}, {}, {}}; }
  static ApiResponse text(std::string body) {
    return ApiResponse{200, std::move(body), "text/plain; charset=utf-8", {}, {}};
  }
  bool operator==(const ApiResponse&) const = default;
};

}  // namespace oblanto
