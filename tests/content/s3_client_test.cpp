/*
 * Runs S3Client against a working S3-compatible store, a server that holds its answers back, and
 * servers with canned replies. Reads, writes and listings return their result directly. A download
 * only returns a start result with an id, and its outcome arrives later in a completion callback,
 * which the tests turn into a future. Many tests check the kind of an error and whether it counts
 * as transient, that is, whether a later attempt may succeed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>

#include "content/capture_server.h"
#include "content/s3_client.h"
#include "content/s3rver.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::CannedReply;
using testing::CaptureServer;
using testing::S3rver;
using testing::TempDir;

std::shared_ptr<S3CredentialsProvider> s3rverCredentials(std::string token = "") {
  return std::make_shared<StaticS3CredentialsProvider>(TemporaryCredentials{"S3RVER", "S3RVER", std::move(token), {}});
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class S3ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store has to run before the client is built, because the client takes its endpoint. A
    // failed assertion here also keeps the test body from running.
    server_ = std::make_unique<S3rver>(dir_ / "s3", std::vector<std::string>{"bucket"});
    ASSERT_TRUE(server_->running()) << "s3rver did not start";
    client_ = std::make_unique<S3Client>(S3ServiceConfiguration{"eu-central-1", s3rverCredentials("SESSION"),
                                                                server_->endpoint(), std::chrono::seconds(10)});
  }

  struct Done {
    std::promise<std::optional<S3Error>> promise;
    std::atomic<std::int64_t> lastProgress{-1};
  };
  std::optional<S3Error> download(const std::string& key, const std::filesystem::path& target) {
    // Both callbacks share ownership of this state, so it lives as long as either of them can
    // still be called.
    auto done = std::make_shared<Done>();
    auto future = done->promise.get_future();
    auto start = client_->download(
        "bucket", key, target, {{"cacheIdentifier", "etag"}},
        [done](auto, std::int64_t received, std::int64_t) { done->lastProgress = received; },
        [done](auto, std::optional<S3Error> error) { done->promise.set_value(error); });
    // A download that could not start returns its error here, without waiting for the completion
    // callback.
    if (start.error) return start.error;
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return future.get();
  }

  // Members are destroyed in reverse order, so the client goes first, then the store, and the
  // folder holding the store's data last.
  TempDir dir_;
  std::unique_ptr<S3rver> server_;
  std::unique_ptr<S3Client> client_;
};

TEST_F(S3ClientTest, PutsGetsAndListsKeysThatNeedEscaping) {
  // The keys hold a space, a non-ASCII letter and characters with a meaning in URLs, so wrong
  // escaping would store or find another key. "other/z" lies outside the prefix and must not be
  // listed. An empty result from putObject means success.
  const std::vector<std::string> keys{"grp/a b.xml", "grp/ü+&=.txt", "grp/sub/deep/x'y(z).bin", "grp/empty", "other/z"};
  for (const auto& key : keys) ASSERT_FALSE(client_->putObject("bucket", key, key == "grp/empty" ? "" : "data of " + key));
  auto got = client_->getObject("bucket", "grp/ü+&=.txt");
  ASSERT_FALSE(got.error) << got.error->description;
  EXPECT_EQ(got.body, "data of grp/ü+&=.txt");

  auto listed = client_->listObjectsV2({"bucket", "grp/", std::nullopt, std::nullopt, std::nullopt});
  ASSERT_FALSE(listed.error) << listed.error->description;
  std::vector<std::string> names;
  for (const auto& object : listed.page.objects) {
    names.push_back(*object.key);
    EXPECT_TRUE(object.eTag && object.lastModified && object.size);
  }
  // Keys are listed in byte order, so "ü", whose first UTF-8 byte is above all ASCII, comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"grp/a b.xml", "grp/empty", "grp/sub/deep/x'y(z).bin", "grp/ü+&=.txt"}));
  EXPECT_FALSE(listed.page.isTruncated);
}

TEST_F(S3ClientTest, ListsPageByPageWithTokenOrStartAfter) {
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(client_->putObject("bucket", "g/" + std::to_string(i), "x"));
  std::vector<std::string> byToken;
  std::optional<std::string> token;
  // Five keys at two per page take three pages of 2, 2 and 1. The limit of ten stops the loop if
  // the token never moves on.
  for (int pageNo = 0; pageNo < 10; ++pageNo) {
    auto listed = client_->listObjectsV2({"bucket", "g/", std::nullopt, token, 2});
    ASSERT_FALSE(listed.error) << listed.error->description;
    for (const auto& object : listed.page.objects) byToken.push_back(*object.key);
    if (!listed.page.isTruncated) break;
    token = listed.page.nextContinuationToken;
    // A truncated page must carry a token; without one the next request would start again from the
    // first key.
    ASSERT_TRUE(token);
  }
  EXPECT_EQ(byToken, (std::vector<std::string>{"g/0", "g/1", "g/2", "g/3", "g/4"}));

  // The third field is the key to start after and is itself excluded. Of g/2, g/3 and g/4 the page
  // holds two, so the listing is still truncated.
  auto after = client_->listObjectsV2({"bucket", "g/", std::string("g/1"), std::nullopt, 2});
  ASSERT_FALSE(after.error);
  ASSERT_EQ(after.page.objects.size(), 2u);
  EXPECT_EQ(after.page.objects[0].key, "g/2");
  EXPECT_TRUE(after.page.isTruncated);
}

TEST_F(S3ClientTest, MissingObjectIsAnHttpErrorWithTheStoreCode) {
  auto got = client_->getObject("bucket", "nothing/here");
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->kind, S3Error::Kind::http);
  EXPECT_EQ(got.error->httpStatus, 404);
  EXPECT_EQ(got.error->code, "NoSuchKey");
  // Asking again would not make the object appear, so this error must not be treated as worth a
  // retry.
  EXPECT_FALSE(got.error->transient());
}

TEST_F(S3ClientTest, DownloadsIntoTheFileOnlyWhenComplete) {
  // The 3,145,745 bytes are no multiple of a usual buffer size, so the last, partly filled block
  // has to reach the file too.
  std::string big(3 * 1024 * 1024 + 17, 'q');
  ASSERT_FALSE(client_->putObject("bucket", "g/big.bin", big));
  ASSERT_FALSE(client_->putObject("bucket", "g/zero", ""));
  auto target = dir_ / "out" / "big.bin";
  std::filesystem::create_directories(target.parent_path());
  auto error = download("g/big.bin", target);
  ASSERT_FALSE(error) << error->description;
  EXPECT_EQ(readFile(target), big);

  auto zero = dir_ / "out" / "zero";
  // No data arrives for an empty object, yet the target file must still be created.
  ASSERT_FALSE(download("g/zero", zero));
  EXPECT_TRUE(std::filesystem::exists(zero));
  EXPECT_EQ(std::filesystem::file_size(zero), 0u);

  // A failed transfer leaves neither the target nor a partial file behind, and keeps what was there.
  auto kept = dir_ / "out" / "kept";
  std::ofstream(kept) << "old";
  auto missing = download("g/none", kept);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->httpStatus, 404);
  EXPECT_EQ(readFile(kept), "old");
  std::size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir_ / "out")) ++entries;
  // The three entries are big.bin, zero and kept; a partial file left by the failed transfer would
  // make a fourth.
  EXPECT_EQ(entries, 3u);
  EXPECT_EQ(client_->runningTransfers(), 0u);
}

TEST_F(S3ClientTest, StoppedServerIsATransientTransportError) {
  // With the store gone there is no HTTP answer at all, which is why the kind is transport and not
  // http.
  server_->stop();
  auto got = client_->getObject("bucket", "g/x");
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->kind, S3Error::Kind::transport);
  EXPECT_TRUE(got.error->transient());
}

class HungServerTest : public ::testing::Test {
 protected:
  // The last member of the reply holds the answer back, so a client keeps waiting until it is
  // cancelled or its own time limit ends the request.
  CaptureServer hung_{[](const testing::CapturedRequest&) { return CannedReply{200, "", "", true}; }};
};

TEST_F(HungServerTest, RunningTransferCanBeCompletedAtOnceWithAnError) {
  TempDir dir;
  // The limit of 60 seconds is far longer than the 10 seconds waited below, so the end of the
  // transfer must come from completeWithError and not from a timeout.
  S3Client client({"eu-central-1", s3rverCredentials(), hung_.url(), std::chrono::seconds(60)});
  std::promise<std::optional<S3Error>> done;
  auto future = done.get_future();
  auto start = client.download("bucket", "g/x", dir / "x", {}, nullptr,
                               [&](auto, std::optional<S3Error> error) { done.set_value(error); });
  ASSERT_FALSE(start.error);
  // Once the request has reached the server, the transfer is really under way and not just queued.
  ASSERT_TRUE(hung_.waitForRequests(1));
  EXPECT_EQ(client.runningTransfers(), 1u);
  EXPECT_TRUE(client.completeWithError(start.id, "stuck download cancelled"));
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto error = future.get();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, S3Error::Kind::cancelled);
  EXPECT_EQ(error->description, "stuck download cancelled");
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));
  EXPECT_EQ(client.runningTransfers(), 0u);
  // The id is forgotten after the first completion. A second run of the callback would set the
  // promise twice, which throws.
  EXPECT_FALSE(client.completeWithError(start.id, "again"));
}

TEST_F(HungServerTest, SilentServerEndsInATimeOut) {
  S3Client client({"eu-central-1", s3rverCredentials(), hung_.url(), std::chrono::milliseconds(300)});
  auto got = client.getObject("bucket", "g/x");
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->kind, S3Error::Kind::timeout);
  EXPECT_TRUE(got.error->transient());
}

// An object read into memory whose answer ends short of its announced length, in one write with
// the headers and then the end of the connection, is no object.
TEST(S3ClientCutAnswer, AnObjectCutShortOfItsLengthIsATransportError) {
  CaptureServer store([](const testing::CapturedRequest&) {
    // The body has 4 bytes but 10 are announced, so status 200 alone must not make this a success.
    CannedReply cut{200, "application/octet-stream", "1767"};
    cut.announcedLength = 10;
    return cut;
  });
  S3Client client({"eu-central-1", s3rverCredentials(), store.url(), std::chrono::seconds(10)});
  // Whether the client sees the closed connection together with the data or after it depends on
  // timing, so a single pass would prove little.
  for (int i = 0; i < 10; ++i) {
    auto got = client.getObject("bucket", "g/timestamp");
    ASSERT_TRUE(got.error) << "try " << i << ": " << got.body;
    EXPECT_EQ(got.error->kind, S3Error::Kind::transport);
    // The bytes that did arrive must not be passed on, as "1767" looks like a complete value.
    EXPECT_TRUE(got.body.empty());
  }
}

TEST(S3ClientCredentials, RefusedTokenInvalidatesTheCachedCredentials) {
  struct Counting : S3CredentialsProvider {
    std::atomic<int> invalidated{0};
    std::optional<TemporaryCredentials> credentials() override { return TemporaryCredentials{"k", "s", "t", {}}; }
    void invalidateCachedTemporaryCredentials() override { ++invalidated; }
  };
  auto provider = std::make_shared<Counting>();
  CaptureServer refusing([](const testing::CapturedRequest&) {
    // A 400 usually means that repeating the request is pointless. The code ExpiredToken is the
    // exception, since new credentials can make the same request succeed.
    return CannedReply{400, "application/xml", "<Error><Code>ExpiredToken</Code><Message>x</Message></Error>"};
  });
  S3Client client({"eu-central-1", provider, refusing.url(), std::chrono::seconds(10)});
  auto got = client.getObject("bucket", "k");
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->code, "ExpiredToken");
  EXPECT_TRUE(got.error->transient());
  // One refusal must drop the cached credentials exactly once.
  EXPECT_EQ(provider->invalidated, 1);
}

TEST(S3ClientCredentials, NoCredentialsMeansNoRequest) {
  struct Empty : S3CredentialsProvider {
    std::optional<TemporaryCredentials> credentials() override { return std::nullopt; }
    void invalidateCachedTemporaryCredentials() override {}
  };
  CaptureServer server;
  S3Client client({"eu-central-1", std::make_shared<Empty>(), server.url(), std::chrono::seconds(10)});
  auto got = client.getObject("bucket", "k");
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->kind, S3Error::Kind::credentials);
  // Credentials are fetched before anything is sent, so the server must not have seen even an
  // unsigned request.
  EXPECT_TRUE(server.requests().empty());
}

TEST(S3ClientErrors, AnErrorTextThatIsNotUtf8ComesOutAsValidText) {
  CaptureServer slowDown([](const testing::CapturedRequest&) {
    return CannedReply{503, "application/xml",
                       "<Error><Code>SlowDown</Code><Message>busy \xff\xfe\xC3 now</Message></Error>"};
  });
  S3Client client({"eu-central-1", s3rverCredentials(), slowDown.url(), std::chrono::seconds(10)});
  auto got = client.getObject("bucket", "k");
  ASSERT_TRUE(got.error);
  EXPECT_TRUE(got.error->transient());
  // The three invalid bytes, FF, FE and a C3 without its second byte, each become one replacement
  // character, EF BF BD in UTF-8. The readable text around them stays.
  EXPECT_EQ(got.error->description, "object store answered 503 SlowDown: busy \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD now");
}

TEST(S3ClientErrors, ABucketThatIsNoBucketNameSendsNothing) {
  CaptureServer server;
  // These names contain URL characters, dots in a row, capitals or a leading hyphen, are too
  // short, or look like an IP address. Some of them would change the path or host of the request.
  for (const char* bucket : {"evil.example/", "a#b", "..", "content/../other", "UPPER", "ab", "192.168.1.1",
                             "bucket?x=1", "bu..cket", "-bucket", ""}) {
    S3Client client({"eu-central-1", s3rverCredentials(), server.url(), std::chrono::seconds(10)});
    auto got = client.getObject(bucket, "k");
    ASSERT_TRUE(got.error) << bucket;
    EXPECT_EQ(got.error->description, "invalid bucket name") << bucket;
    // Without an endpoint the bucket becomes part of the host name, so the check must also work
    // when no server address is configured.
    S3Client virtualHosted({"eu-central-1", s3rverCredentials(), std::nullopt, std::chrono::seconds(10)});
    EXPECT_EQ(virtualHosted.getObject(bucket, "k").error->description, "invalid bucket name") << bucket;
  }
  // This must come before the valid names below, because those do send requests to the same
  // server.
  EXPECT_TRUE(server.requests().empty());
  for (const char* bucket : {"content", "my-bucket.v2", "a1b"}) {
    S3Client client({"eu-central-1", s3rverCredentials(), server.url(), std::chrono::seconds(10)});
    // Only the message is compared, since the canned answer may lead to some other error; a call
    // that succeeds is replaced by an empty error.
    EXPECT_NE(client.getObject(bucket, "k").error.value_or(S3Error{}).description, "invalid bucket name") << bucket;
  }
}

}  // namespace
}  // namespace oblanto
