#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/model/clock.h"

namespace oblanto {

// The secret part of an object-store identity. Never logged.
struct SigV4Credentials {
  std::string accessKeyId;
  std::string secretAccessKey;
  std::string sessionToken;  // empty for long-term keys
};

// One request as it goes on the wire, before signing. Path, query names and values are given
// decoded; the signer encodes them the way the object store expects (each path segment once,
// no normalisation), and the caller sends exactly `encodedPath` and `encodedQuery`.
struct SigV4Request {
  std::string method = "GET";
  std::string host;  // with ":port" when the port is not the scheme's default
  std::string path = "/";
  std::vector<std::pair<std::string, std::string>> query;
  std::vector<std::pair<std::string, std::string>> headers;  // further headers to sign
  std::string payloadHash;  // hex SHA-256 of the body, or "UNSIGNED-PAYLOAD"
  bool sendContentSha256 = true;  // add x-amz-content-sha256 (the object store wants it)
};

struct SigV4Signature {
  std::string amzDate;  // yyyyMMdd'T'HHmmss'Z'
  std::string canonicalRequest;
  std::string stringToSign;
  std::string signature;  // hex
  std::string authorization;
  std::string encodedPath;
  std::string encodedQuery;
  // Headers the caller must add to the request: x-amz-date, x-amz-content-sha256 (when asked
  // for), x-amz-security-token (with a session token) and Authorization.
  std::vector<std::pair<std::string, std::string>> headersToAdd;
};

// AWS Signature Version 4 (HMAC-SHA256) over OpenSSL.
SigV4Signature signV4(const SigV4Request& request, const SigV4Credentials& credentials, const std::string& region,
                      const std::string& service, TimePoint at);

std::string sha256Hex(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);  // raw bytes

inline constexpr const char* kEmptyPayloadHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

}  // namespace oblanto
