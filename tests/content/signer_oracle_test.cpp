/*
 * Checks our SigV4 signer against curl's as an independent reference. A capture server records a
 * request as it arrived; resign() takes it apart, feeds the same method, path, query, headers and
 * time to signV4() and compares signatures. The first test does this for requests signed by curl.
 * The second does it for requests sent by S3Client, and also checks that the target on the wire is
 * byte for byte the one that was signed.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include <sstream>

#include "content/capture_server.h"
#include "content/model/sigv4_signer.h"
#include "content/s3_client.h"

namespace oblanto {
namespace {

using testing::CapturedRequest;
using testing::CaptureServer;

// The signed header names and the signature of an Authorization header.
struct ParsedAuthorization {
  std::string scope;
  std::vector<std::string> signedHeaders;
  std::string signature;
};

// Each field runs from "name=" to the next comma or the end of the text:
// "SignedHeaders=host;x-amz-date, Signature=ab" gives two header names and "ab". A missing field
// gives an empty string. The scope is the full Credential value, access key included.
ParsedAuthorization parse(const std::string& authorization) {
  ParsedAuthorization out;
  auto field = [&](const std::string& name) {
    auto at = authorization.find(name + "=");
    if (at == std::string::npos) return std::string();
    at += name.size() + 1;
    auto end = authorization.find(',', at);
    return authorization.substr(at, end == std::string::npos ? std::string::npos : end - at);
  };
  out.scope = field("Credential");
  out.signature = field("Signature");
  std::stringstream names(field("SignedHeaders"));
  for (std::string name; std::getline(names, name, ';');) out.signedHeaders.push_back(name);
  return out;
}

// The trailing Z means UTC, so timegm() is used; mktime() would shift the time by the local zone
// and change the signature.
TimePoint fromAmzDate(const std::string& text) {
  std::tm tm{};
  strptime(text.c_str(), "%Y%m%dT%H%M%SZ", &tm);
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// Works on bytes: "%C3%BC" becomes the two UTF-8 bytes of "ü". A plus sign stays a plus, and a "%"
// with fewer than two characters after it is copied as it is.
std::string percentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(char(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Signs a captured request again with our signer, with the headers the other signer signed.
std::string resign(const CapturedRequest& captured, const SigV4Credentials& credentials, const std::string& region,
                   bool* sentPathAsSigned = nullptr) {
  auto auth = parse(captured.headers.at("authorization"));
  SigV4Request request;
  request.method = captured.method;
  request.host = captured.headers.at("host");
  auto q = captured.target.find('?');
  // The path is decoded because the signer encodes it again; passing "%20" as it stands would end
  // up as "%2520".
  request.path = percentDecode(captured.target.substr(0, q));
  if (q != std::string::npos) {
    std::stringstream parts(captured.target.substr(q + 1));
    for (std::string part; std::getline(parts, part, '&');) {
      auto eq = part.find('=');
      request.query.emplace_back(percentDecode(part.substr(0, eq)),
                                 eq == std::string::npos ? "" : percentDecode(part.substr(eq + 1)));
    }
  }
  // If the other signer signed the content hash header, the loop below adds it from the capture,
  // so the signer must not add its own.
  request.sendContentSha256 = false;
  for (const auto& name : auth.signedHeaders) {
    // These three reach signV4() by other ways: the host through the request, the date as the time
    // and the token through the credentials.
    if (name == "host" || name == "x-amz-date" || name == "x-amz-security-token") continue;
    request.headers.emplace_back(name, captured.headers.at(name));
  }
  auto hash = captured.headers.find("x-amz-content-sha256");
  // A hash header is taken as sent, which also covers the literal UNSIGNED-PAYLOAD; without one
  // the captured body is hashed.
  request.payloadHash = hash != captured.headers.end() ? hash->second : sha256Hex(captured.body);
  auto signature = signV4(request, credentials, region, "s3", fromAmzDate(captured.headers.at("x-amz-date")));
  if (sentPathAsSigned) {
    std::string signedTarget = signature.encodedPath + (signature.encodedQuery.empty() ? "" : "?" + signature.encodedQuery);
    *sentPathAsSigned = signedTarget == captured.target;
  }
  return signature.signature;
}

// Returns an empty request if nothing arrived, so the caller must check for the authorization
// header before reading it.
CapturedRequest curlRequest(const QStringList& extra, const std::string& path) {
  CaptureServer server;
  QStringList args{"-s", "-o", "/dev/null", "--aws-sigv4", "aws:amz:eu-central-1:s3", "--user", "AKIDTEST:secret/key+x"};
  args << extra << QString::fromStdString(server.url() + path);
  QProcess curl;
  curl.start("curl", args);
  EXPECT_TRUE(curl.waitForFinished(15'000));
  EXPECT_TRUE(server.waitForRequests(1));
  auto requests = server.requests();
  return requests.empty() ? CapturedRequest{} : requests.front();
}

TEST(SignerAgainstCurl, SameRequestSameSignature) {
  struct Case {
    std::string name;
    QStringList extra;
    std::string path;
    // Must repeat the token sent in `extra`, since resign() does not take it from the captured
    // headers.
    std::string token;
  };
  // The cases cover an empty payload, escaped bytes in path and query, an unsigned payload with a
  // session token, and a body with its own hash.
  std::vector<Case> cases{
      {"plain get", {"-H", "x-amz-content-sha256: " + QString(kEmptyPayloadHash)}, "/bucket/grp/timestamp", ""},
      {"escaped key and query",
       {"-H", "x-amz-content-sha256: " + QString(kEmptyPayloadHash)},
       "/bucket/grp/a%20b%C3%BC%2B.xml?list-type=2&prefix=grp%2Fa%20b&start-after=grp%2F%C3%BC%26%3D",
       ""},
      {"session token",
       {"-H", "x-amz-content-sha256: UNSIGNED-PAYLOAD", "-H", "x-amz-security-token: FQoG/token+with=chars"},
       "/bucket/grp/x",
       "FQoG/token+with=chars"},
      {"put with body",
       {"-X", "PUT", "-H", "x-amz-content-sha256: " + QString::fromStdString(sha256Hex("hello")), "--data-binary",
        "hello"},
       "/bucket/grp/put",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto captured = curlRequest(c.extra, c.path);
    ASSERT_TRUE(captured.headers.count("authorization"));
    auto theirs = parse(captured.headers.at("authorization"));
    EXPECT_EQ(resign(captured, {"AKIDTEST", "secret/key+x", c.token}, "eu-central-1"), theirs.signature)
        << captured.headers.at("authorization");
  }
}

// What our client puts on the wire is what it signed: the path bytes are not re-encoded by Qt.
TEST(SignerAgainstCurl, ClientSendsThePathItSigned) {
  CaptureServer server;
  TemporaryCredentials credentials{"AKIDTEST", "secret", "TOKEN", {}};
  S3Client client({"eu-central-1", std::make_shared<StaticS3CredentialsProvider>(credentials), server.url(),
                   std::chrono::seconds(10)});
  // The results are ignored; what counts is the request the server recorded.
  client.getObject("bucket", "grp/a b/ü+&=!*'().xml");
  client.listObjectsV2({"bucket", "grp/a b", std::string("grp/ü&="), std::nullopt, 5});
  ASSERT_TRUE(server.waitForRequests(2));
  for (const auto& captured : server.requests()) {
    SCOPED_TRACE(captured.target);
    bool same = false;
    auto signature = resign(captured, credentials.signing(), "eu-central-1", &same);
    EXPECT_TRUE(same);
    EXPECT_EQ(signature, parse(captured.headers.at("authorization")).signature);
    EXPECT_EQ(captured.headers.at("x-amz-security-token"), "TOKEN");
  }
  // Slashes stay as separators, while the space, the UTF-8 bytes and even !*'() are escaped. SigV4
  // leaves just letters, digits and "-._~" plain, so an encoder that spares !*'() would break the
  // signature.
  EXPECT_EQ(server.requests()[0].target, "/bucket/grp/a%20b/%C3%BC%2B%26%3D%21%2A%27%28%29.xml");
}

}  // namespace
}  // namespace oblanto
