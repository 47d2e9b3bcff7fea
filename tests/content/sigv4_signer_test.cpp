/*
 * Checks request signing and internet date parsing by comparing results with fixed expectations.
 * Vectors from a JSON fixture are turned into a request, credentials and a parsed time, and signV4
 * must reproduce the recorded signature. Two further tests build small requests by hand to look at
 * the session token and at percent-encoding. The date parser feeds two of the signing tests, so a
 * parsing fault can also show up there as a wrong signature.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "content/model/iso8601.h"
#include "content/model/sigv4_signer.h"

namespace oblanto {
namespace {

// The macro must expand to a string literal, because it is joined to the path at compile time. A
// missing file makes parse throw, while a missing "vectors" key yields a null value of size 0.
nlohmann::json loadVectors() {
  std::ifstream in(OBLANTO_FIXTURES_DIR "/content/sigv4_vectors.json");
  return nlohmann::json::parse(in)["vectors"];
}

// The published signature test suite and the object-store examples, signed by our signer.
TEST(SigV4Signer, SignsThePublishedTestVectors) {
  auto vectors = loadVectors();
  // Without this lower bound an empty or null list would skip the loop and the test would pass
  // having compared nothing.
  ASSERT_GE(vectors.size(), 10u);
  for (const auto& v : vectors) {
    SCOPED_TRACE(v["name"].get<std::string>());
    SigV4Request request;
    request.method = v["method"];
    request.host = v["host"];
    request.path = v["path"];
    for (const auto& q : v["query"]) request.query.emplace_back(q[0], q[1]);
    for (const auto& h : v["headers"]) request.headers.emplace_back(h[0], h[1]);
    request.payloadHash = sha256Hex(v["body"].get<std::string>());
    request.sendContentSha256 = v["contentSha256"];
    SigV4Credentials credentials{v["accessKeyId"], v["secretAccessKey"], v["sessionToken"]};
    auto at = parseInternetDateTime(v["date"].get<std::string>(), false);
    // Stops the whole test, not just this vector, before an empty optional is dereferenced below.
    ASSERT_TRUE(at);
    auto signature = signV4(request, credentials, v["region"], v["service"], *at);
    if (!v["stringToSignHash"].is_null()) {
      // The last line of the string to sign is the hash of the canonical request, so cutting after
      // the final newline isolates it. A mismatch here points at canonicalisation rather than at
      // key derivation. Vectors without a recorded hash hold null and skip this check.
      EXPECT_EQ(signature.stringToSign.substr(signature.stringToSign.rfind('\n') + 1), v["stringToSignHash"])
          << signature.canonicalRequest;
    }
    EXPECT_EQ(signature.signature, v["signature"]) << signature.canonicalRequest;
    EXPECT_NE(signature.authorization.find("Credential=" + v["accessKeyId"].get<std::string>() + "/"),
              std::string::npos);
  }
}

TEST(SigV4Signer, SessionTokenIsSentAndSigned) {
  SigV4Request request;
  request.host = "example.amazonaws.com";
  request.payloadHash = kEmptyPayloadHash;
  auto at = *parseInternetDateTime("2015-08-30T12:36:00Z", false);
  auto withToken = signV4(request, {"AKIDEXAMPLE", "secret", "TOKEN/+="}, "us-east-1", "s3", at);
  auto without = signV4(request, {"AKIDEXAMPLE", "secret", ""}, "us-east-1", "s3", at);
  // The surrounding newlines prove that the token is a canonical header line of its own, with "/",
  // "+" and "=" left unencoded.
  EXPECT_NE(withToken.canonicalRequest.find("\nx-amz-security-token:TOKEN/+=\n"), std::string::npos);
  EXPECT_NE(withToken.authorization.find("SignedHeaders=host;x-amz-content-sha256;x-amz-date;x-amz-security-token"),
            std::string::npos);
  // The two requests differ only in the token, so equal signatures would mean it was left out of
  // the signed text.
  EXPECT_NE(withToken.signature, without.signature);
  bool sent = false;
  for (const auto& [name, value] : withToken.headersToAdd) sent |= name == "x-amz-security-token" && value == "TOKEN/+=";
  EXPECT_TRUE(sent);
}

TEST(SigV4Signer, EncodesKeysAndQueriesOnceWithTheUnreservedSet) {
  struct Case {
    std::string text;
    bool keepSlash;
    std::string expected;
  };
  // Input is taken as raw text, so an existing escape is escaped again: "%41" becomes "%2541".
  // Non-ASCII text is encoded per UTF-8 byte, which turns "ü" into "%C3%BC".
  for (const auto& c : std::vector<Case>{
           {"a b+c", false, "a%20b%2Bc"},
           {"grp/sub dir/ü.xml", true, "grp/sub%20dir/%C3%BC.xml"},
           {"grp/", false, "grp%2F"},
           {"-._~", false, "-._~"},
           {"%41*!'()&=?#", false, "%2541%2A%21%27%28%29%26%3D%3F%23"},
       }) {
    // "/" is kept in the path and encoded in the query.
    SigV4Request request;
    request.host = "example.amazonaws.com";
    if (c.keepSlash) request.path = c.text;
    else request.query = {{"k", c.text}};
    // The epoch will do as signing time, since only the encoded path and query are compared.
    const auto signature = signV4(request, {"AKIDEXAMPLE", "secret", ""}, "us-east-1", "s3", TimePoint{});
    if (c.keepSlash) EXPECT_EQ(signature.encodedPath, "/" + c.expected) << c.text;
    else EXPECT_EQ(signature.encodedQuery, "k=" + c.expected) << c.text;
  }
}

TEST(InternetDateTime, ParsesWithAndWithoutFraction) {
  using namespace std::chrono;
  // The offset case below reads 19:45:12 at +02:00, which is this same instant, 17:45:12 UTC.
  auto base = sys_days{2025y / January / 31} + 17h + 45min + 12s;
  EXPECT_EQ(parseInternetDateTime("2025-01-31T17:45:12.345Z", true), base + 345ms);
  EXPECT_EQ(parseInternetDateTime("2025-01-31T19:45:12.345+02:00", true), base + 345ms);
  EXPECT_EQ(parseInternetDateTime("2025-01-31T17:45:12Z", false), base);
  // With true as second argument the fraction is required. The following cases show that a missing
  // zone and a day that is not in the calendar, 30 February, are refused too.
  EXPECT_FALSE(parseInternetDateTime("2025-01-31T17:45:12Z", true));
  EXPECT_FALSE(parseInternetDateTime("2025-01-31T17:45:12.345", true));
  EXPECT_FALSE(parseInternetDateTime("2025-02-30T17:45:12.345Z", true));
  EXPECT_FALSE(parseInternetDateTime("yesterday", false));
  EXPECT_EQ(formatUtcWithOffset(base + 345ms), "2025-01-31 17:45:12 +0000");
}

}  // namespace
}  // namespace oblanto
