/*
 * Runs S3Downloader against an object store on loopback and checks its progress reports, the
 * retries it schedules and the files it leaves in the sync and live folders. Objects are seeded
 * through a separate S3Client, and a downloader is built from a task plus an Environment whose
 * folders, free space, delays and report sink belong to the fixture. Cycles run on another thread,
 * so a test waits on the recorded reports before it looks at files. A retry waits in the manual
 * delay queue until the test runs it, which replaces real waiting. Two further fixtures swap the
 * store for canned replies to produce listings and transfers that a real store would not give.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "base/encoding.h"
#include "content/capture_server.h"
#include "content/download_test_support.h"
#include "content/local_reconciliation.h"
#include "content/s3_client.h"
#include "content/s3rver.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using testing::CannedReply;
using testing::CapturedRequest;
using testing::CaptureServer;
using testing::ManualDelays;
using testing::readFile;
using testing::RecordingSink;
using testing::Report;
using testing::S3rver;
using testing::TempDir;

// The seeding client, the downloader and the curl call in remove() use the same key pair, so they
// all address the store as one user.
std::shared_ptr<S3CredentialsProvider> s3rverCredentials() {
  return std::make_shared<StaticS3CredentialsProvider>(TemporaryCredentials{"S3RVER", "S3RVER", "TOKEN", {}});
}

ContentDownloadTask groupTask(const std::string& uuid = "u1") {
  ContentDownloadTask task;
  task.uuid = uuid;
  task.taskid = "G1";
  task.definition.folder = "cg/G1";
  task.definition.region = "eu-central-1";
  task.definition.bucket = "content";
  return task;
}

// Member order matters at teardown: members are destroyed in reverse, so the server stops before
// dir_ removes the data folder it works in. Environments built here hold `this` and plain pointers
// to members, so a downloader must not run on after the test.
class S3DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<S3rver>(dir_ / "s3", std::vector<std::string>{"content"});
    // The constructor cannot return start()'s result, so the process is checked here, before
    // endpoint() is built from the port it reported.
    ASSERT_TRUE(server_->running());
    seed_ = std::make_unique<S3Client>(
        S3ServiceConfiguration{"eu-central-1", s3rverCredentials(), server_->endpoint(), std::chrono::seconds(20)});
  }

  // putObject gives back something that tests true on failure. A failed ASSERT leaves just this
  // helper: the failure is recorded, but the calling test goes on.
  void put(const std::string& key, const std::string& body) { ASSERT_FALSE(seed_->putObject("content", key, body)); }
  // Removed with curl's own signer, so the test's store changes do not depend on our client.
  void remove(const std::string& key) {
    // With -f curl exits non-zero on an HTTP error, so the exit code check also catches a refused
    // delete. The key is percent-encoded because names such as "a b.jpg" hold a space.
    QProcess curl;
    curl.start("curl", {"-s", "-f", "-X", "DELETE", "-H", "x-amz-content-sha256: UNSIGNED-PAYLOAD", "--aws-sigv4",
                        "aws:amz:eu-central-1:s3", "--user", "S3RVER:S3RVER",
                        QString::fromStdString(server_->endpoint() + "/content/" + percentEncode(key, "/"))});
    ASSERT_TRUE(curl.waitForFinished(10'000));
    ASSERT_EQ(curl.exitCode(), 0);
  }

  // Passing an endpoint points the downloader at a capture server instead of s3rver; the rest of
  // the setup stays the same.
  S3Downloader::Environment environment(const std::optional<std::string>& endpoint = std::nullopt) {
    S3Downloader::Environment env;
    env.s3Endpoint = endpoint ? endpoint : server_->endpoint();
    env.s3IdleTimeout = std::chrono::seconds(20);
    env.syncFolder = [this]() -> std::optional<fs::path> { return dir_ / "data" / "sync"; };
    env.liveFolder = [this]() -> std::optional<fs::path> { return dir_ / "data" / "live"; };
    env.freeDiskSpace = [this](const fs::path&) { return freeSpace_.load(); };
    env.sink = sink_;
    // reloader_ is a fixture member, so the shared_ptr gets a deleter that does nothing; the
    // default one would delete an object that was not made with new.
    env.reloader = std::shared_ptr<ContentReloader>(&reloader_, [](ContentReloader*) {});
    // delays_ and chain_ are lent as plain pointers, which lets the test run retries by hand and
    // wait for the end of a cycle.
    env.delays = &delays_;
    env.chain = &chain_;
    env.credentials = [](const std::string&) -> std::variant<std::shared_ptr<S3CredentialsProvider>, std::string> {
      return s3rverCredentials();
    };
    return env;
  }

  std::shared_ptr<S3Downloader> makeDownloader(ContentDownloadTask task = groupTask(),
                                               S3Downloader::Environment env = {}) {
    // A default-made Environment has no sink, and that is how an omitted argument is recognised. A
    // caller with its own settings must start from environment(), or they are replaced here.
    if (!env.sink) env = environment();
    auto made = S3Downloader::create(task, std::move(env));
    // The error text is recorded first, because the std::get below throws when the variant holds
    // the error string.
    if (auto* error = std::get_if<std::string>(&made)) ADD_FAILURE() << *error;
    return std::get<std::shared_ptr<S3Downloader>>(made);
  }

  // One full run: start, run the retries the test allows, wait for the final report.
  Report runToEnd(const std::shared_ptr<S3Downloader>& downloader) {
    // The sink collects reports over all runs of a test. Counting from here keeps the final report
    // or the removal of an earlier run from ending this wait too soon.
    auto before = sink_->reports().size();
    auto removalsBefore = sink_->removedCount();
    downloader->startDownload();
    // No job in delays_ is run here, so this fits runs that finish or fail for good in their first
    // cycle.
    EXPECT_TRUE(sink_->waitFor([&](const auto& r) {
      for (std::size_t i = before; i < r.size(); ++i)
        if (r[i].taskdone != kTaskOpen) return true;
      return false;
    }));
    // The cycle ends with the reload, after its final report; the report ends with the removal.
    chain_.add([] {}).wait();
    EXPECT_TRUE(sink_->waitForRemovals(removalsBefore + 1));
    return sink_->reports().back();
  }

  // The group adds up to 14 + 7 + 300,000 + 2,000,000 = 2,300,021 bytes. The empty file and the
  // "extra/" marker add nothing, and other/G2 lies outside the task's prefix.
  void fillGroup() {
    put("cg/G1/timestamp", "distribution 1");
    put("cg/G1/index.xml", "<root/>");
    put("cg/G1/media/a b.jpg", std::string(300'000, 'a'));
    put("cg/G1/media/deep/x.bin", std::string(2'000'000, 'x'));
    put("cg/G1/empty.txt", "");
    put("cg/G1/extra/", "");
    put("other/G2/index.xml", "not ours");
  }

  // The folder is named by the taskid and not by the key prefix, so a task reading cg/G1-edit
  // still lands in G1.
  fs::path live(const std::string& rel = "") { return dir_ / "data" / "live" / "G1" / rel; }
  fs::path sync(const std::string& rel = "") { return dir_ / "data" / "sync" / "G1" / rel; }

  TempDir dir_;
  std::unique_ptr<S3rver> server_;
  std::unique_ptr<S3Client> seed_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  testing::CountingReloader reloader_;
  ManualDelays delays_;
  SerialTasks chain_{"test-downloads"};
  // Atomic because the test sets it while the downloader reads it from the cycle's thread. The
  // default of 2^50 bytes is far above what the groups here need.
  std::atomic<std::int64_t> freeSpace_{std::int64_t(1) << 50};
};

// The second downloader is a new object, so what it knows of the first run comes from the files on
// disk. It fetches nothing but still reports success and reloads once more.
TEST_F(S3DownloaderTest, GroupArrivesInLiveAndAnUnchangedGroupFetchesNothing) {
  fillGroup();
  auto downloader = makeDownloader();
  auto last = runToEnd(downloader);
  EXPECT_EQ(last.message, "Done syncing and copying");
  EXPECT_EQ(last.taskdone, kTaskDone);
  EXPECT_EQ(last.progress.percent, 100);
  // Live starts empty, so the bytes to fetch, the size of the whole group and the bytes fetched
  // are the same 2,300,021.
  EXPECT_EQ(last.progress.bytesTotal, 2'300'000 + 14 + 7);
  EXPECT_EQ(last.progress.bytesContentgroupTotal, 2'300'000 + 14 + 7);
  EXPECT_EQ(last.progress.bytesDownloaded, 2'300'000 + 14 + 7);
  EXPECT_EQ(reloader_.reloads, 1);
  EXPECT_EQ(sink_->removed(), (std::vector<std::string>{"G1"}));

  auto messages = sink_->messages();
  // Four fixed messages, at least one progress message and the closing one make six.
  ASSERT_GE(messages.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 4),
            (std::vector<std::string>{"starting downloader", "Comparing timestamps", "creating downloadList",
                                      "downloadlist created, starting download"}));
  // The bound i + 1 < size leaves out the last message, which is "Done syncing and copying".
  for (std::size_t i = 4; i + 1 < messages.size(); ++i)
    EXPECT_EQ(messages[i].rfind("Download is at: ", 0), 0u) << messages[i];

  EXPECT_EQ(readFile(live("timestamp")), "distribution 1");
  EXPECT_EQ(readFile(live("index.xml")), "<root/>");
  EXPECT_EQ(fs::file_size(live("media/a b.jpg")), 300'000u);
  EXPECT_EQ(fs::file_size(live("media/deep/x.bin")), 2'000'000u);
  EXPECT_TRUE(fs::is_regular_file(live("empty.txt")));
  EXPECT_EQ(fs::file_size(live("empty.txt")), 0u);
  EXPECT_FALSE(fs::exists(live("extra")));  // a folder marker alone leaves no folder
  EXPECT_FALSE(fs::exists(dir_ / "data" / "live" / "G2"));
  EXPECT_FALSE(fs::exists(sync()));  // published and swept
  // Every file carries its object's date, so the next cycle compares them as equal.
  auto listed = seed_->listObjectsV2({"content", "cg/G1/", std::nullopt, std::nullopt, std::nullopt});
  for (const auto& object : listed.page.objects) {
    // Markers such as "cg/G1/extra/" have no local file to compare.
    if (object.key->back() == '/') continue;
    // substr(6) cuts off "cg/G1/", so "cg/G1/media/a b.jpg" becomes "media/a b.jpg".
    auto info = readLocalFileInfo(live(object.key->substr(6)));
    EXPECT_EQ(info.modified, object.lastModified) << *object.key;
  }

  auto again = makeDownloader();
  auto second = runToEnd(again);
  EXPECT_EQ(second.message, "Done syncing and copying");
  EXPECT_EQ(second.progress.bytesTotal, 0);
  EXPECT_EQ(reloader_.reloads, 2);
  auto all = sink_->messages();
  // One occurrence over both runs shows that the second cycle started no download.
  EXPECT_EQ(std::count(all.begin(), all.end(), "downloadlist created, starting download"), 1);
}

// Consoles that make folders in a bucket leave a marker object named by the folder, the group's
// own folder included: an ordinary key, passed over without a word, at every cycle.
TEST_F(S3DownloaderTest, TheGroupsOwnFolderMarkerIsPassedOverQuietly) {
  fillGroup();
  put("cg/G1/", "");
  put("cg/G1/media/", "");
  testing::LogLines log;
  // The second cycle meets the same markers with the content already in place, so both the first
  // fill and the unchanged case are covered.
  for (int cycle = 0; cycle < 2; ++cycle) {
    const auto last = runToEnd(makeDownloader());
    EXPECT_EQ(last.message, "Done syncing and copying");
    EXPECT_EQ(last.taskdone, kTaskDone);
  }
  EXPECT_EQ(log.count("leaves the content group's folder"), 0) << log.text();
  // The leading newline lets the search below also find an error on the very first log line.
  const std::string lines = "\n" + log.text();
  EXPECT_EQ(lines.find("\nerror "), std::string::npos) << log.text();
  EXPECT_EQ(readFile(live("index.xml")), "<root/>");
  EXPECT_EQ(fs::file_size(live("media/a b.jpg")), 300'000u);
}

// After a first full run, the second may fetch just the two objects that changed: 19 + 15 = 34
// bytes. The unchanged x.bin must survive the step that deletes a.b.jpg's local copy, and its
// 2,000,000 bytes must not be counted.
TEST_F(S3DownloaderTest, OnlyTheChangedObjectIsFetchedAndARemovedOneIsDeleted) {
  fillGroup();
  ASSERT_EQ(runToEnd(makeDownloader()).taskdone, kTaskDone);
  put("cg/G1/index.xml", "<root changed='1'/>");
  put("cg/G1/timestamp", "distribution 22");  // LastModified has whole seconds: the size tells
  remove("cg/G1/media/a b.jpg");
  auto last = runToEnd(makeDownloader());
  EXPECT_EQ(last.message, "Done syncing and copying");
  EXPECT_EQ(last.progress.bytesTotal, 19 + 15);  // index.xml and timestamp only
  EXPECT_EQ(readFile(live("index.xml")), "<root changed='1'/>");
  EXPECT_FALSE(fs::exists(live("media/a b.jpg")));
  EXPECT_TRUE(fs::exists(live("media/deep/x.bin")));
}

// Without a timestamp object a cycle fails and schedules the next one 5 s later than the last
// delay: 5 s, 10 s, up to 55 s. The first start and eleven retries make twelve cycles, and the
// twelfth failure is final.
TEST_F(S3DownloaderTest, MissingTimestampIsRetriedElevenTimesThenFails) {
  put("cg/G1/index.xml", "<root/>");
  auto downloader = makeDownloader();
  downloader->startDownload();
  for (int i = 1; i <= 11; ++i) {
    // The failure report and the queued job are waited for separately, since seeing the report
    // does not prove that the job is already there to run.
    ASSERT_TRUE(sink_->waitForMessages(std::size_t(i), "Error while downloading "));
    ASSERT_TRUE(delays_.waitForJob());
    delays_.runNext();
  }
  ASSERT_TRUE(sink_->waitForFinal());
  std::vector<std::string> retries;
  for (const auto& m : sink_->messages())
    if (m.rfind("Error while downloading ", 0) == 0) retries.push_back(m);
  ASSERT_EQ(retries.size(), 11u);
  EXPECT_EQ(retries[0],
            "Error while downloading No content available, waiting for distribution to finish, restarting download in 5s");
  // The eleventh delay is 11 * 5 = 55 seconds.
  EXPECT_EQ(retries[10].substr(retries[10].size() - 4), " 55s");
  std::vector<std::chrono::milliseconds> expected;
  for (int i = 1; i <= 11; ++i) expected.emplace_back(i * 5000);
  EXPECT_EQ(delays_.delays(), expected);
  auto last = sink_->reports().back();
  EXPECT_EQ(last.message, "Download failed: No content available, waiting for distribution to finish");
  EXPECT_EQ(last.taskdone, kTaskFailed);
  // The counter stays at 11, the number of retries, although twelve cycles failed.
  EXPECT_EQ(downloader->failCounter(), 11);
  EXPECT_FALSE(fs::exists(live("index.xml")));
}

// The limit is strict. Needed are 2,300,021 + 1,073,741,824 = 1,076,041,845 bytes: exactly that
// much free space is refused, and one byte more is enough.
TEST_F(S3DownloaderTest, FreeSpaceMustExceedTheBytesToFetchPlusOneGibibyte) {
  fillGroup();
  const std::int64_t toFetch = 2'300'000 + 14 + 7;
  freeSpace_ = toFetch + S3Downloader::kSpaceMargin;
  auto last = runToEnd(makeDownloader());
  EXPECT_EQ(last.message, "Download failed: Not enough space, need " + std::to_string(toFetch + 1'073'741'824) +
                              "B to download");
  EXPECT_EQ(last.taskdone, kTaskFailed);
  // Lack of space ends the task at once; no retry is scheduled.
  EXPECT_TRUE(delays_.delays().empty());
  freeSpace_ = toFetch + S3Downloader::kSpaceMargin + 1;
  EXPECT_EQ(runToEnd(makeDownloader()).taskdone, kTaskDone);
}

TEST_F(S3DownloaderTest, ACutTransferNeverReplacesThePlayedFileAndTheRetryCompletes) {
  fillGroup();
  ASSERT_EQ(runToEnd(makeDownloader()).taskdone, kTaskDone);
  const std::string played = readFile(live("media/deep/x.bin"));
  // Four objects of 12 MB give the cycle enough work to be still transferring when the first
  // progress report arrives.
  for (int i = 0; i < 4; ++i) put("cg/G1/media/big" + std::to_string(i) + ".bin", std::string(12'000'000, char('0' + i)));
  // The new x.bin has the same length as the played one, so a wrong replacement shows in the
  // content and not in the size.
  put("cg/G1/media/deep/x.bin", std::string(2'000'000, 'y'));
  put("cg/G1/timestamp", "distribution 2");
  // The store goes away while the transfers run.
  std::atomic<bool> stopped{false};
  // The hook is called while the cycle runs, off the test's thread, hence the atomic flag and
  // killNow(), which may be called from any thread. The flag limits the kill to the first progress
  // report.
  sink_->onReport = [&](const Report& r) {
    if (!stopped && r.message.rfind("Download is at: ", 0) == 0) {
      stopped = true;
      server_->killNow();
    }
  };
  auto downloader = makeDownloader();
  downloader->startDownload();
  ASSERT_TRUE(sink_->waitForMessages(1, "Error while downloading "));
  // Confirms that the failure came after the kill and not from some earlier trouble.
  ASSERT_TRUE(stopped);
  // Both the media file and the timestamp must still be the old ones, so live is left as one
  // consistent distribution.
  EXPECT_EQ(readFile(live("media/deep/x.bin")), played);
  EXPECT_EQ(readFile(live("timestamp")), "distribution 1");
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(fs::exists(live("media/big" + std::to_string(i) + ".bin")));
  // Nothing half-written stays under a played name in the sync tree either.
  for (const auto& f : getLocalFiles(sync())) {
    auto size = fs::file_size(f);
    // Files directly in media or deep carry names that will be played, so they must have a full
    // size: 12,000,000 for the big ones, 2,000,000 for x.bin.
    if (f.parent_path().filename() == "media" || f.parent_path().filename() == "deep") {
      EXPECT_TRUE(size == 12'000'000 || size == 2'000'000) << f;
    }
  }

  // The hook refers to the local `stopped`, while the sink belongs to the fixture and outlives
  // this function, so it is taken out before the test ends.
  sink_->onReport = nullptr;
  // start() first reaps the killed process and then asks for the port it had before, so the
  // endpoint the downloader already holds stays valid for the retry.
  ASSERT_TRUE(server_->start());
  ASSERT_TRUE(delays_.waitForJob());
  delays_.runNext();
  ASSERT_TRUE(sink_->waitForFinal());
  EXPECT_EQ(sink_->reports().back().message, "Done syncing and copying");
  EXPECT_EQ(readFile(live("media/deep/x.bin")), std::string(2'000'000, 'y'));
  EXPECT_EQ(fs::file_size(live("media/big3.bin")), 12'000'000u);
  EXPECT_LE(downloader->peakTransfersInFlight(), 6u);
}

TEST_F(S3DownloaderTest, TimestampChangedDuringTheCycleKeepsTheOldContent) {
  fillGroup();
  // A new distribution lands between the first timestamp read and the transfers: the free-space
  // check runs on the cycle's own thread just then.
  auto env = environment();
  std::atomic<bool> changed{false};
  env.freeDiskSpace = [&](const fs::path&) -> std::int64_t {
    // exchange() lets just the first check replace the timestamp. The check made by the retry
    // leaves the store alone, so that cycle sees one steady distribution and can finish.
    if (!changed.exchange(true)) put("cg/G1/timestamp", "distribution 2");
    return std::int64_t(1) << 50;
  };
  auto downloader = makeDownloader(groupTask(), env);
  downloader->startDownload();
  ASSERT_TRUE(sink_->waitForMessages(1, "Error while downloading "));
  // "distribution 1" and "distribution 2" are both 14 bytes long, so it takes the content to tell
  // them apart. The mismatch fails the whole cycle, and the files already fetched do not reach
  // live.
  EXPECT_EQ(sink_->messages().back(),
            "Error while downloading local and remote timestamp are not identical, restarting download in 5s");
  EXPECT_FALSE(fs::exists(live("index.xml")));
  ASSERT_TRUE(delays_.waitForJob());
  delays_.runNext();
  ASSERT_TRUE(sink_->waitForFinal());
  EXPECT_EQ(readFile(live("timestamp")), "distribution 2");
}

TEST_F(S3DownloaderTest, AtMostSixTransfersRunAtOnce) {
  put("cg/G1/timestamp", "t");
  for (int i = 0; i < 20; ++i) put("cg/G1/f" + std::to_string(i), std::string(400'000, 'f'));
  auto downloader = makeDownloader();
  EXPECT_EQ(runToEnd(downloader).taskdone, kTaskDone);
  EXPECT_LE(downloader->peakTransfersInFlight(), 6u);
  // The lower bound shows that transfers really overlap; a downloader fetching one object at a
  // time would meet the upper bound without proving anything.
  EXPECT_GE(downloader->peakTransfersInFlight(), 2u);
}

// The group has no timestamp object, which for a live folder ends in "No content available". Here
// the run succeeds, and the file lands in live/G1 because the taskid is unchanged.
TEST_F(S3DownloaderTest, EditFoldersReadNoTimestamp) {
  put("cg/G1-edit/index.xml", "<edit/>");
  auto task = groupTask();
  task.definition.folder = "cg/G1-edit";
  auto downloader = makeDownloader(task);
  EXPECT_FALSE(downloader->live());
  EXPECT_EQ(runToEnd(downloader).taskdone, kTaskDone);
  EXPECT_EQ(readFile(live("index.xml")), "<edit/>");
}

TEST_F(S3DownloaderTest, InitialisationFailuresAndTheRegionRule) {
  auto env = environment();
  int connects = 0;
  // Copies of env share this counter by reference, so it shows over all create() calls whether the
  // location was asked for.
  env.connect = [&](const std::string&) -> std::variant<GroupLocation, std::string> {
    ++connects;
    return GroupLocation{"us-east-2", "cg/G1", "content"};
  };
  auto task = groupTask();
  auto full = S3Downloader::create(task, env);
  ASSERT_TRUE((std::holds_alternative<std::shared_ptr<S3Downloader>>(full)));
  EXPECT_EQ(connects, 0);
  // The slash at the end matters for a prefix: "cg/G1" would also match the keys under
  // "cg/G1-edit/".
  EXPECT_EQ(std::get<std::shared_ptr<S3Downloader>>(full)->folder(), "cg/G1/");
  task.definition.bucket.reset();
  auto connected = S3Downloader::create(task, env);
  ASSERT_TRUE((std::holds_alternative<std::shared_ptr<S3Downloader>>(connected)));
  EXPECT_EQ(connects, 1);
  // connect answers us-east-2, but the region is expected to stay the one in the task's
  // definition.
  EXPECT_EQ(std::get<std::shared_ptr<S3Downloader>>(connected)->region(), "eu-central-1");
  task = groupTask();
  task.definition.region = "eu-west-1";
  EXPECT_EQ(std::get<std::shared_ptr<S3Downloader>>(S3Downloader::create(task, env))->region(), "eu-west-1");

  // Each copy breaks a single setting, so the error text can be tied to it.
  auto noSync = env;
  noSync.syncFolder = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(std::get<std::string>(S3Downloader::create(groupTask(), noSync)), "Couldn't get localSync Path");
  auto noLive = env;
  noLive.liveFolder = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(std::get<std::string>(S3Downloader::create(groupTask(), noLive)), "Couldn't get localLive Path");
  auto hostile = groupTask();
  // Used as a folder name, ".." would turn data/live/.. into data itself, outside the live folder.
  hostile.taskid = "..";
  EXPECT_TRUE(std::holds_alternative<std::string>(S3Downloader::create(hostile, env)));
  // The bucket is part of the store's host name: a text that is no bucket name is refused.
  auto elsewhere = groupTask();
  elsewhere.definition.bucket = "evil.example/";
  EXPECT_EQ(std::get<std::string>(S3Downloader::create(elsewhere, env)), "the object store's bucket name is not valid");
}

// A store that lists what the test wants and never answers for the object itself.
class HostileStoreTest : public S3DownloaderTest {
 protected:
  // Builds a one-page listing; IsTruncated is false, so the client has no further page to ask for.
  // Size 5 matches the body "stamp" that the store below serves for the timestamp.
  static std::string listing(const std::vector<std::string>& keys) {
    std::string xml = "<ListBucketResult><IsTruncated>false</IsTruncated>";
    for (const auto& key : keys)
      xml += "<Contents><Key>" + key +
             "</Key><LastModified>2026-01-01T00:00:00.000Z</LastModified><ETag>&quot;abc&quot;</ETag>"
             "<Size>5</Size></Contents>";
    return xml + "</ListBucketResult>";
  }
  CaptureServer store_{[](const CapturedRequest& r) {
    if (r.target.find("list-type=2") != std::string::npos)
      return CannedReply{200, "application/xml", listing({"cg/G1/timestamp", "cg/G1/../../escape", "cg/G1/stuck"})};
    if (r.target.ends_with("/timestamp")) return CannedReply{200, "application/octet-stream", "stamp"};
    // The last field keeps the request open without an answer, so the transfer of "stuck" hangs
    // until it is cancelled.
    return CannedReply{200, "", "", true};
  }};
};

TEST_F(HostileStoreTest, KeysLeavingTheFolderAreSkippedAndCancelledTransfersAreRetried) {
  auto downloader = makeDownloader(groupTask(), environment(store_.url()));
  downloader->startDownload();
  // Wait until the object transfer hangs, then cancel as the watchdog does.
  ASSERT_TRUE(store_.waitFor([](const std::vector<CapturedRequest>& r) {
    for (const auto& x : r)
      if (x.target.ends_with("/stuck")) return true;
    return false;
  }));
  // This cancel ends the running transfers but not the task: the cycle fails and a retry is
  // scheduled like after other errors.
  downloader->cancelDownloads();
  ASSERT_TRUE(sink_->waitForMessages(1, "Error while downloading "));
  EXPECT_EQ(sink_->messages().back(), "Error while downloading stuck download cancelled, restarting download in 5s");
  // From data/sync/G1 or data/live/G1, "../../escape" leads to data/escape. The next check covers
  // one level higher.
  EXPECT_FALSE(fs::exists(dir_ / "data" / "escape"));
  EXPECT_FALSE(fs::exists(dir_ / "escape"));
  // The key must not even be asked for, so it is dropped before a transfer starts.
  for (const auto& r : store_.requests()) EXPECT_EQ(r.target.find("escape"), std::string::npos) << r.target;

  // Cancelled for good before the retry runs: the retry ends the task without a new transfer.
  downloader->cancelForGood("download canceled");
  // The retry scheduled before cancelForGood() is still queued; running it is what brings the
  // final report.
  ASSERT_TRUE(delays_.waitForJob());
  delays_.runNext();
  ASSERT_TRUE(sink_->waitForFinal());
  EXPECT_EQ(sink_->reports().back().message, "Download failed: download canceled");
  EXPECT_EQ(sink_->reports().back().taskdone, kTaskFailed);
}

// A store whose answer for an object ends short of the length it announced, in one write with the
// headers and then the end of the connection: the file is not put in place, and the download fails.
class CutStoreTest : public S3DownloaderTest {
 protected:
  CaptureServer store_{[](const CapturedRequest& r) {
    if (r.target.find("list-type=2") != std::string::npos) {
      return CannedReply{200, "application/xml",
                         "<ListBucketResult><IsTruncated>false</IsTruncated><Contents><Key>cg/G1/film.mp4</Key>"
                         "<LastModified>2026-01-01T00:00:00.000Z</LastModified><ETag>&quot;abc&quot;</ETag>"
                         "<Size>1000000</Size></Contents></ListBucketResult>"};
    }
    // Requests other than the listing get 110 bytes under an announced length of 1,000,000, which
    // is also the size the listing gives for film.mp4.
    CannedReply cut{200, "application/octet-stream", std::string(110, 'f')};
    cut.announcedLength = 1'000'000;
    return cut;
  }};
};

TEST_F(CutStoreTest, AnObjectCutShortOfItsLengthIsNotPutInPlace) {
  auto downloader = makeDownloader(groupTask(), environment(store_.url()));
  downloader->startDownload();
  ASSERT_TRUE(sink_->waitForMessages(1, "Error while downloading "));
  // The walk covers the whole temporary folder, so the name must be absent from the sync tree as
  // well as from live.
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
    EXPECT_NE(entry.path().filename(), "film.mp4") << entry.path();
  downloader->cancelForGood("download canceled");
}

}  // namespace
}  // namespace oblanto
