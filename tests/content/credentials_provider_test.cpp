/*
 * Checks how temporary credentials are requested, cached and renewed, how a group's location is
 * read, and how SerialTasks keeps its jobs in order. The provider tests script a list of answers
 * for a route, call the provider, then read the server's log. Answers are handed out in the order
 * of the list, so the calls in a test must follow it, and the number of logged requests tells a
 * cached result from a fetched one. The SerialTasks test needs no server and uses real threads
 * held back by promises.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "content/aws_temp_credential_provider.h"
#include "content/fake_credentials.h"
#include "content/model/iso8601.h"
#include "content/serial_tasks.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::FakeCredentialsServer;
using testing::TempDir;

// create() gives either a provider or an error text. On an error text std::get throws, which ends
// the test here instead of handing on a null provider.
std::shared_ptr<AWSTempCredentialProvider> makeProvider(FakeCredentialsServer& server, const std::string& key,
                                                        const std::string& value, bool sync,
                                                        const Clock* clock = &SystemClock::shared()) {
  auto made = AWSTempCredentialProvider::create(key, value, sync, server.context(clock));
  EXPECT_TRUE((std::holds_alternative<std::shared_ptr<AWSTempCredentialProvider>>(made)));
  return std::get<std::shared_ptr<AWSTempCredentialProvider>>(made);
}

class CredentialsProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.running()); }
  TempDir dir_;
  FakeCredentialsServer server_{dir_.path()};
};

TEST_F(CredentialsProviderTest, SignedFormRequestIsCheckedByTheServerAndCached) {
  server_.script({{"/1.0/s3credentials/", {{{"status", 200}, {"payload", testing::credentialsPayload("AK1")}}}}});
  // The space in "G 1" is there for the encoding: it stays a space in the decoded fields and is
  // %20 in the raw body.
  auto provider = makeProvider(server_, "contentgroup", "G 1", false);
  auto first = provider->credentials();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->accessKeyId, "AK1");
  EXPECT_EQ(first->sessionToken, "SESSION-TOKEN");
  EXPECT_TRUE(provider->credentials());  // from the cache
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0]["verified"].get<bool>()) << "openssl refused the signature";
  EXPECT_EQ(requests[0]["path"], "/1.0/s3credentials/");
  EXPECT_EQ(requests[0]["content_type"], "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(requests[0]["fields"]["login"], "SERIAL 1");
  EXPECT_EQ(requests[0]["fields"]["payload"], "{\"contentgroup\":\"G 1\"}");
  std::string raw = requests[0]["raw"];
  // rfind with position 0 matches at the start only. The text stops at "signature=" because the
  // value itself is covered by the "verified" flag.
  EXPECT_EQ(raw.rfind("login=SERIAL%201&payload=%7B%22contentgroup%22%3A%22G%201%22%7D&signature=", 0), 0u) << raw;

  // The script has a single answer, which serves this second fetch too. The count going from 1 to
  // 2 shows that the cache was dropped.
  provider->invalidateCachedTemporaryCredentials();
  EXPECT_TRUE(provider->credentials());
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(CredentialsProviderTest, SyncProviderUsesItsRouteAndPayload) {
  server_.script({{"/1.0/synccredentials/", {{{"status", 200}, {"payload", testing::credentialsPayload()}}}}});
  // The flag selects the route, while the first argument becomes the field name inside the
  // payload.
  auto provider = makeProvider(server_, "sync", "SERIAL 1", true);
  EXPECT_TRUE(provider->credentials());
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/1.0/synccredentials/");
  EXPECT_EQ(requests[0]["fields"]["payload"], "{\"sync\":\"SERIAL 1\"}");
  EXPECT_TRUE(requests[0]["verified"].get<bool>());
}

TEST_F(CredentialsProviderTest, FailedAnswersCacheNothingAndTheNextCallTriesAgain) {
  auto noKey = testing::credentialsPayload();
  noKey.erase("key");
  auto noFraction = testing::credentialsPayload();
  noFraction["expires"] = "2099-01-31T17:45:12Z";
  // Four answers fail in different ways: a value that is not text, a status of 500, a payload
  // without its key, and an expiry without fractions of a second. The fifth is good.
  server_.script({{"/1.0/s3credentials/",
                   {{{"status", 200}, {"body", R"({"payload":"{}","count":3})"}},
                    {{"status", 500}, {"body", R"({"error":"boom"})"}},
                    {{"status", 200}, {"payload", noKey}},
                    {{"status", 200}, {"payload", noFraction}},
                    {{"status", 200}, {"payload", testing::credentialsPayload("LAST")}}}}});
  auto provider = makeProvider(server_, "contentgroup", "G", false);
  // Each call uses up one bad answer. Five requests for five calls show that a call does not retry
  // by itself and that no failure is remembered.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(provider->credentials()) << i;
  auto last = provider->credentials();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->accessKeyId, "LAST");
  EXPECT_EQ(server_.requests().size(), 5u);
}

TEST_F(CredentialsProviderTest, CredentialsCloseToExpiryAreFetchedAgain) {
  auto soon = testing::credentialsPayload("OLD");
  // The test moves this clock by hand, so a day passes without waiting.
  ManualClock clock(std::chrono::system_clock::now());
  server_.script({{"/1.0/s3credentials/",
                   {{{"status", 200}, {"payload", soon}}, {{"status", 200}, {"payload", testing::credentialsPayload("NEW")}}}}});
  auto provider = makeProvider(server_, "contentgroup", "G", false, &clock);
  EXPECT_EQ(provider->credentials()->accessKeyId, "OLD");
  // Two points are checked, 10 and 4 minutes before expiry, so the limit for a refresh lies
  // somewhere between them.
  clock.advance(std::chrono::hours(23) + std::chrono::minutes(50));  // 10 min left: still used
  EXPECT_EQ(provider->credentials()->accessKeyId, "OLD");
  clock.advance(std::chrono::minutes(6));  // 4 min left: refreshed
  EXPECT_EQ(provider->credentials()->accessKeyId, "NEW");
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(CredentialsProviderTest, ServerAddressIsReadAtEveryFetchAndASilentServerEnds) {
  server_.script({{"/1.0/s3credentials/", {{{"silent", true}}}}});
  auto context = server_.context();
  // Keeps the wait for the silent answer short.
  context.timeout = std::chrono::milliseconds(300);
  std::string host = server_.url();
  // Captures the variable by reference, so assigning host below redirects the existing provider. A
  // copy would keep asking the first address.
  context.serverHost = [&host] { return host; };
  auto made = AWSTempCredentialProvider::create("contentgroup", "G", false, context);
  auto provider = std::get<std::shared_ptr<AWSTempCredentialProvider>>(made);
  EXPECT_FALSE(provider->credentials());  // bounded wait, then nothing
  host = "http://127.0.0.1:1";            // nothing listens there
  EXPECT_FALSE(provider->credentials());
  EXPECT_TRUE(server_.waitForRequests(1));  // the server logs after checking the signature
  // Still one request: the second fetch went to the other address, not to a cached host.
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST(CredentialsProviderCreation, NoSignatureMeansNoProvider) {
  ManagementRequestContext context;
  // Without a signature create() returns its error text before there is any provider to ask, so
  // the test needs no server.
  context.sign = [](std::string_view) { return std::nullopt; };
  auto made = AWSTempCredentialProvider::create("contentgroup", "G", false, context);
  ASSERT_TRUE(std::holds_alternative<std::string>(made));
  EXPECT_EQ(std::get<std::string>(made), "Could not create Parameters");
}

TEST_F(CredentialsProviderTest, ConnectReadsTheGroupLocation) {
  auto full = testing::credentialsPayload();
  full["region"] = "eu-west-1";
  full["folder"] = "cg/G";
  full["bucket"] = "bucket";
  auto partial = testing::credentialsPayload();
  partial["region"] = "eu-west-1";
  // One answer for each of the four calls below: complete, refused, without folder and bucket, and
  // not JSON.
  server_.script({{"/1.0/s3credentials/",
                   {{{"status", 200}, {"payload", full}},
                    {{"status", 400}, {"body", R"({"error":"no"})"}},
                    {{"status", 200}, {"payload", partial}},
                    {{"status", 200}, {"body", "<html>"}}}}});
  auto context = server_.context();
  auto location = connectContentGroup("G", context);
  ASSERT_TRUE(std::holds_alternative<GroupLocation>(location));
  EXPECT_EQ(std::get<GroupLocation>(location).folder, "cg/G");
  EXPECT_EQ(std::get<std::string>(connectContentGroup("G", context)), "unauthorized to download contentgroup");
  EXPECT_EQ(std::get<std::string>(connectContentGroup("G", context)), "Some part of the Credentials are missing");
  // Only the start of this message is fixed by the test; what follows the colon is left open.
  EXPECT_EQ(std::get<std::string>(connectContentGroup("G", context)).rfind("S3 connect failed: ", 0), 0u);
}

TEST(SerialTasksTest, JobsRunOneAfterAnotherInOrder) {
  SerialTasks chain("test-chain");
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> maxRunning{0};
  std::promise<void> gate;
  auto gateFuture = gate.get_future().share();
  std::vector<std::future<int>> results;
  // This job blocks until the gate opens, so the other three pile up behind it and their order can
  // be seen.
  results.push_back(chain.add([&] {
    gateFuture.wait();  // a long first job
    std::lock_guard lock(mutex);
    order.push_back(0);
    return 0;
  }));
  std::vector<std::thread> callers;
  for (int i = 1; i <= 3; ++i) {
    // Added one after another from three threads; each waits for the previous add to be queued.
    std::promise<void> queued;
    // Taken before the promise moves into the thread; afterwards the local promise has no state to
    // give a future from.
    auto q = queued.get_future();
    callers.emplace_back([&, i, queued = std::move(queued)]() mutable {
      auto f = chain.add([&, i] {
        // With no overlap the counter goes from 0 to 1 and back for each of these jobs. The first
        // job does not count itself; one that overtook it would show in order instead.
        int now = ++running;
        maxRunning = std::max(maxRunning.load(), now);
        {
          std::lock_guard lock(mutex);
          order.push_back(i);
        }
        --running;
        return i;
      });
      queued.set_value();
      EXPECT_EQ(f.get(), i);
    });
    q.wait();
  }
  // Must come before the joins: the callers sit in f.get() for jobs queued behind the gate, so
  // joining first would wait forever.
  gate.set_value();
  for (auto& t : callers) t.join();
  EXPECT_EQ(results[0].get(), 0);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(maxRunning, 1);
  // Long after: starts at once, and a job may queue a follow-up without waiting for it.
  std::promise<std::future<bool>> inner;
  auto outer = chain.add([&] {
    // The future is passed out through a promise. Calling get() on it here would never return,
    // since the inner job cannot start until this one ends.
    inner.set_value(chain.add([&] { return chain.isCurrent(); }));
    return chain.isCurrent();
  });
  EXPECT_TRUE(outer.get());
  EXPECT_TRUE(inner.get_future().get().get());
  // The test's own thread is not running a job of the chain.
  EXPECT_FALSE(chain.isCurrent());
}

}  // namespace
}  // namespace oblanto
