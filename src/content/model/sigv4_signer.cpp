/*
 * Signs an HTTP request with AWS Signature Version 4, using OpenSSL for the hashes. signV4 brings
 * path, query and headers into canonical form, hashes that text into the string to sign, and signs
 * it with a key derived from the secret, day, region and service. The result holds the signature,
 * the encoded path and query, and the headers to add. The request sent must match what was signed,
 * so callers should send these encoded forms rather than encode again.
 */
#include "content/model/sigv4_signer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "base/encoding.h"
#include "base/text.h"

namespace oblanto {

namespace {

// Trims both ends and folds runs of blanks into one, as the canonical header form asks.
std::string canonicalHeaderValue(std::string_view value) {
  std::string out;
  // A blank is only remembered and written before the next other character, so trailing blanks
  // vanish; none is remembered while `out` is empty, which drops leading ones. "  a \t b " becomes
  // "a b".
  bool blank = false;
  for (char c : value) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

std::string amzDate(TimePoint at, bool dateOnly) {
  using namespace std::chrono;
  // Fractions are cut off, not rounded: 2024-03-05 07:08:09.9 UTC gives "20240305T070809Z", or
  // "20240305" with dateOnly.
  auto secs = floor<seconds>(at);
  auto day = floor<days>(secs);
  year_month_day ymd{day};
  hh_mm_ss hms{secs - day};
  char buf[32];
  if (dateOnly) {
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  } else {
    std::snprintf(buf, sizeof buf, "%04d%02u%02uT%02d%02d%02dZ", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                  int(hms.seconds().count()));
  }
  return buf;
}

}  // namespace

std::string sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return toHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
       out, &length);
  // These are 32 raw bytes, not hex, and may contain NUL; the explicit length keeps them whole
  // when they serve as the next key.
  return std::string(reinterpret_cast<const char*>(out), length);
}

SigV4Signature signV4(const SigV4Request& request, const SigV4Credentials& credentials, const std::string& region,
                      const std::string& service, TimePoint at) {
  SigV4Signature result;
  // Both texts come from the same `at`, so the day in the scope cannot differ from the day in
  // x-amz-date.
  result.amzDate = amzDate(at, false);
  const std::string day = amzDate(at, true);

  // Each path segment encoded once, "/" kept; names and values of the query encode "/" too.
  result.encodedPath = percentEncode(request.path.empty() ? "/" : request.path, "/");
  if (result.encodedPath.front() != '/') result.encodedPath.insert(result.encodedPath.begin(), '/');

  std::vector<std::pair<std::string, std::string>> query;
  for (const auto& [name, value] : request.query) query.emplace_back(percentEncode(name), percentEncode(value));
  // Sorting comes after encoding because the canonical order is that of the encoded names, with
  // values deciding between equal names.
  std::sort(query.begin(), query.end());
  for (const auto& [name, value] : query) {
    if (!result.encodedQuery.empty()) result.encodedQuery += '&';
    result.encodedQuery += name + "=" + value;
  }

  // Lower-case names, values of repeated names joined by commas in the given order.
  std::map<std::string, std::string> headers;
  auto add = [&headers](const std::string& name, const std::string& value) {
    auto key = lowerAscii(name);
    auto& slot = headers[key];
    slot = slot.empty() ? canonicalHeaderValue(value) : slot + "," + canonicalHeaderValue(value);
  };
  add("host", request.host);
  for (const auto& [name, value] : request.headers) {
    auto key = lowerAscii(name);
    // These must not come from the caller: host and x-amz-date are added here and would be joined
    // with a second value, and the Authorization header cannot cover itself.
    if (key == "host" || key == "x-amz-date" || key == "authorization") continue;
    add(name, value);
  }
  add("x-amz-date", result.amzDate);
  if (request.sendContentSha256) {
    // add() appends to an existing value, so a caller's own header is removed first to leave
    // exactly one hash. The session token below is handled the same way.
    headers.erase("x-amz-content-sha256");
    add("x-amz-content-sha256", request.payloadHash);
  }
  if (!credentials.sessionToken.empty()) {
    headers.erase("x-amz-security-token");
    add("x-amz-security-token", credentials.sessionToken);
  }

  std::string canonicalHeaders;
  std::string signedHeaders;
  // The map yields names in sorted order, so the header block and the signed list agree in order.
  for (const auto& [name, value] : headers) {
    canonicalHeaders += name + ":" + value + "\n";
    if (!signedHeaders.empty()) signedHeaders += ';';
    signedHeaders += name;
  }

  // canonicalHeaders already ends in a newline, so the one added after it makes the required empty
  // line. The payload hash closes the text even when it is not sent as a header.
  result.canonicalRequest = request.method + "\n" + result.encodedPath + "\n" + result.encodedQuery + "\n" +
                            canonicalHeaders + "\n" + signedHeaders + "\n" + request.payloadHash;

  const std::string scope = day + "/" + region + "/" + service + "/aws4_request";
  result.stringToSign =
      "AWS4-HMAC-SHA256\n" + result.amzDate + "\n" + scope + "\n" + sha256Hex(result.canonicalRequest);

  // Each step's output is the key of the next, so the order day, region, service is fixed and must
  // match the scope. The final key is valid only for that combination.
  std::string key = hmacSha256("AWS4" + credentials.secretAccessKey, day);
  key = hmacSha256(key, region);
  key = hmacSha256(key, service);
  key = hmacSha256(key, "aws4_request");
  result.signature = toHex(hmacSha256(key, result.stringToSign));

  result.authorization = "AWS4-HMAC-SHA256 Credential=" + credentials.accessKeyId + "/" + scope +
                         ", SignedHeaders=" + signedHeaders + ", Signature=" + result.signature;

  // The conditions mirror those used for signing: a header that was signed has to be sent. Headers
  // from the request itself were signed too but are not repeated here, so the caller sends them
  // along.
  result.headersToAdd.emplace_back("x-amz-date", result.amzDate);
  if (request.sendContentSha256) result.headersToAdd.emplace_back("x-amz-content-sha256", request.payloadHash);
  if (!credentials.sessionToken.empty())
    result.headersToAdd.emplace_back("x-amz-security-token", credentials.sessionToken);
  result.headersToAdd.emplace_back("Authorization", result.authorization);
  return result;
}

}  // namespace oblanto
