/*
 * Checks the media cache from the mapping of a URL to a file, through downloads from local test
 * servers, to the removal of old copies. Asking for a cached URL answers the remote address and
 * queues a background job until a copy exists, then answers the local file. The tests therefore
 * ask, wait for the queued jobs and ask again, and look at the folder and the log lines for what a
 * job did. The clock, the time limit and the free disk space are set through the cache's
 * environment, so age, silence and a full disk need no real waiting or filling.
 */
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "content/cache_manager.h"
#include "content/model/cache_path.h"
#include "content/s3_downloader.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using testing::FolderHttpServer;
using testing::LogLines;
using testing::spinUntil;
using testing::TempDir;

// A file that cannot be opened reads as an empty string, so callers first make sure that the copy
// exists.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every regular file below a folder, relative to it.
std::vector<std::string> filesBelow(const fs::path& folder) {
  std::vector<std::string> out;
  // With an error code a folder that does not exist gives an empty list instead of an exception;
  // tests of failed downloads may find no cache folder at all. Hidden files are listed too, so a
  // leftover temporary file shows up.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out.push_back(fs::relative(it->path(), folder).string());
  // Directory order is unspecified; sorting lets tests compare with a fixed list.
  std::sort(out.begin(), out.end());
  return out;
}

// The test server of media_cache_server.py.
class MediaCacheServer : public testing::LocalHttpServer {
 public:
  MediaCacheServer() : LocalHttpServer({QStringLiteral(OBLANTO_SOURCE_DIR "/tests/content/media_cache_server.py")}) {}
  // The path is filled in last, so a percent sign in it is not taken for a placeholder.
  QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path)); }
};

TEST(CachePath, MapsHostAndPathAndRefusesWhatCouldLeaveTheCache) {
  const fs::path cache = "/data/external/cache";
  struct Case {
    CacheURLParts url;
    // Unset where the URL must get no place in the cache.
    std::optional<std::string> file;
  };
  // The host is put in lower case and the path is decoded before it is judged: "%20" becomes a
  // space in the file name, while "%2E%2E" is refused like "..", and "%2F" because it would put a
  // separator inside one component. Empty components and a missing file name are refused as well.
  const Case cases[] = {
      {{"http", "h.example", "/ads/spring/clip.mp4", ""}, "/data/external/cache/h.example/ads/spring/clip.mp4"},
      {{"HTTPS", "H.Example", "/a%20b.jpg", ""}, "/data/external/cache/h.example/a b.jpg"},
      {{"https", "h", "/a/../b.jpg", ""}, std::nullopt},
      {{"https", "h", "/a/./b.jpg", ""}, std::nullopt},
      {{"https", "h", "/%2E%2E%2F%2E%2E%2Fx", ""}, std::nullopt},  // decoded: "../../x", one component
      {{"https", "h", "/%2E%2E/x", ""}, std::nullopt},
      {{"https", "h", "/a%2Fb.jpg", ""}, std::nullopt},
      {{"https", "h", "/a%5Cb.jpg", ""}, std::nullopt},
      {{"https", "h", "/a%00.jpg", ""}, std::nullopt},
      {{"https", "h", "/a//b.jpg", ""}, std::nullopt},
      {{"https", "h", "/folder/", ""}, std::nullopt},
      {{"https", "h", "/bad%zz", ""}, std::nullopt},
      {{"https", "h", "/", ""}, std::nullopt},
      {{"https", "h", "", ""}, std::nullopt},
      {{"https", "", "/a.jpg", ""}, std::nullopt},
      {{"https", "..", "/a.jpg", ""}, std::nullopt},
      {{"file", "", "/etc/passwd", ""}, std::nullopt},
      {{"file", "host", "/etc/passwd", ""}, std::nullopt},
      {{"ftp", "h", "/a.jpg", ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = cacheFilePath(cache, c.url);
    // Names the case in failure messages, since the table has no titles.
    const std::string where = c.url.scheme + "://" + c.url.host + c.url.encodedPath + "?" + c.url.encodedQuery;
    if (!c.file) {
      EXPECT_FALSE(got) << where << " -> " << got.value_or("").string();
      continue;
    }
    ASSERT_TRUE(got) << where;
    EXPECT_EQ(got->string(), *c.file) << where;
  }
  // A query keeps a copy of its own, the extension stays: two queries, two files; no query, a third.
  const auto one = cacheFilePath(cache, {"https", "h", "/clip.mp4", "a=1"});
  const auto two = cacheFilePath(cache, {"https", "h", "/clip.mp4", "a=2"});
  const auto none = cacheFilePath(cache, {"https", "h", "/clip.mp4", ""});
  ASSERT_TRUE(one && two && none);
  EXPECT_EQ(one->parent_path(), "/data/external/cache/h");
  // The name is the stem, a dash, eight hex digits that depend on the query, and the extension, so
  // a player still sees the file type.
  EXPECT_TRUE(QString::fromStdString(one->filename().string()).contains(QRegularExpression("^clip-[0-9a-f]{8}\\.mp4$")))
      << one->string();
  EXPECT_NE(*one, *two);
  EXPECT_NE(*one, *none);
  // Without an extension the digits end the name: 6 + 8 = 14 characters.
  EXPECT_EQ(cacheFilePath(cache, {"https", "h", "/noext", "q"})->filename().string().size(), std::string("noext-").size() + 8);
}

TEST(CacheManagerURLs, LocalAndCachedURLOfWhatCannotBeCached) {
  TempDir dir;
  CacheManager::Environment env;
  env.cacheDirectory = dir / "cache";
  CacheManager cache(env);
  // No host: the URL itself, also when it names an existing local file.
  std::ofstream(dir / "local.jpg") << "x";
  const QUrl file = QUrl::fromLocalFile(QString::fromStdString((dir / "local.jpg").string()));
  EXPECT_EQ(cache.localURL(file), file);
  EXPECT_EQ(cache.cachedURL(file), file);
  const QUrl up(QStringLiteral("http://127.0.0.1:9/a/../../../x.jpg"));
  EXPECT_EQ(cache.cachedURL(up), up);
  const QUrl escaped(QStringLiteral("http://127.0.0.1:9/%2E%2E%2F%2E%2E%2Fx.jpg"));
  EXPECT_EQ(cache.cachedURL(escaped), escaped);
  EXPECT_EQ(cache.localURL(escaped), escaped);
  // A wrongly queued job would run in the background, so the folder is checked only after the
  // queue is empty.
  cache.waitForQueuedJobs();
  EXPECT_FALSE(fs::exists(dir / "cache"));
  EXPECT_EQ(filesBelow(dir.path()), std::vector<std::string>{"local.jpg"});
  // localURL names the place a copy would have, although none was stored; cachedURL would answer
  // the remote address here.
  EXPECT_EQ(cache.localURL(QUrl(QStringLiteral("https://Host.Example/a/b.jpg?x=1#f"))).scheme(), QStringLiteral("file"));
}

// Sets a file's change time to whole seconds since 1970.
void setChangeTime(const fs::path& p, std::int64_t seconds) {
  // The first entry is the access time, the second the modification time.
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST(CacheManagerCleanup, ThirtyDaysByTheEarlierOfCreationAndChange) {
  TempDir dir;
  const fs::path root = dir / "cache";
  // Long ago: the files' creation dates (now) are later than their change times set below.
  const std::int64_t t0 = 1'600'000'000;
  const std::int64_t days30 = CacheManager::kMaxAge.count();
  CacheManager::Environment env;
  env.cacheDirectory = root;
  // The clock stands at t0 plus the age limit, so a file changed at t0 is exactly 30 days old, one
  // changed at t0 + 1 is a second short of that, and one changed at t0 - 86400 is 31 days old.
  env.now = [=] { return std::chrono::system_clock::time_point(std::chrono::seconds(t0 + days30)); };
  CacheManager cache(env);

  // The time is set after the stream has closed, because writing would move it to the present
  // again.
  auto place = [&](const std::string& name, std::int64_t changed) {
    const fs::path p = root / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << name;
    setChangeTime(p, changed);
    return p;
  };
  const fs::path exact = place("h/old/exact.jpg", t0);             // exactly 30 days: goes
  const fs::path younger = place("h/new/younger.jpg", t0 + 1);     // a second younger: stays
  const fs::path gone = place("other/deep/er/31days.mp4", t0 - 86400);
  // This file keeps its present change time, which is later than the test's clock. Its age would
  // let it stay, so it has to go as the remains of an unfinished download.
  std::ofstream(root / "h/new/.younger.jpg.tmp-abc123") << "cut short";

  cache.startCleanup();
  cache.waitForQueuedJobs();
  EXPECT_FALSE(fs::exists(exact));
  EXPECT_TRUE(fs::exists(younger));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(root / "h/old"));  // emptied folders go
  EXPECT_FALSE(fs::exists(root / "other"));
  EXPECT_EQ(filesBelow(root), std::vector<std::string>{"h/new/younger.jpg"});

  // A file made now is young by its creation date whatever else: it stays.
  std::ofstream(root / "h/fresh.jpg") << "fresh";
  CacheManager::Environment real = env;
  real.now = [] { return std::chrono::system_clock::now(); };
  CacheManager again(real);
  again.startCleanup();
  again.waitForQueuedJobs();
  EXPECT_TRUE(fs::exists(root / "h/fresh.jpg"));
  // It was created moments ago, but its change time lies years back, and the earlier date counts.
  EXPECT_FALSE(fs::exists(younger));

  // Nothing left: the cache folder itself goes too.
  CacheManager::Environment later = env;
  // 40 days ahead is past the limit for the fresh file too.
  later.now = [] { return std::chrono::system_clock::now() + std::chrono::hours(24 * 40); };
  CacheManager afterwards(later);
  afterwards.startCleanup();
  afterwards.waitForQueuedJobs();
  EXPECT_FALSE(fs::exists(root));
}

class CacheManagerDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(served.path() / "media");
    // The disk space test below counts on this size of 4000 bytes.
    std::ofstream(served.path() / "media/pic.jpg", std::ios::binary) << std::string(4000, 'p');
  }
  CacheManager::Environment environment() {
    CacheManager::Environment env;
    env.cacheDirectory = dir / "cache";
    // Short, so that a test with a silent server ends soon.
    env.timeout = std::chrono::milliseconds(1500);
    return env;
  }
  // Asks until the local copy is answered (the download runs in the background).
  static QUrl askUntilLocal(CacheManager& cache, const QUrl& remote) {
    QUrl got = cache.cachedURL(remote);
    // Each ask without a copy queues another download, so a failed one is tried again. After 100
    // rounds the remote URL is returned, so callers check that the result is a local file.
    for (int i = 0; i < 100 && !got.isLocalFile(); ++i) {
      cache.waitForQueuedJobs();
      got = cache.cachedURL(remote);
    }
    return got;
  }

  TempDir dir;
  TempDir served;
};

TEST_F(CacheManagerDownload, AnswerOf200IsCachedThenServedLocally) {
  // Held by pointer so that the server can be stopped in the middle of the test.
  auto server = std::make_unique<FolderHttpServer>(QString::fromStdString(served.path().string()));
  ASSERT_NE(server->port(), 0);
  CacheManager cache(environment());
  const QUrl remote(QString::fromStdString(server->url("media/pic.jpg")));
  EXPECT_EQ(cache.cachedURL(remote), remote);  // the first ask streams from the network
  cache.waitForQueuedJobs();
  const QUrl local = cache.cachedURL(remote);
  ASSERT_TRUE(local.isLocalFile()) << local.toString().toStdString();
  const fs::path file = local.toLocalFile().toStdString();
  // The port is not part of the path: the folder is named after the host alone.
  EXPECT_EQ(file, dir / "cache" / "127.0.0.1" / "media" / "pic.jpg");
  EXPECT_EQ(readFile(file), std::string(4000, 'p'));
  // Nothing else may lie beside the copy, such as a temporary file of the download.
  EXPECT_EQ(filesBelow(dir / "cache"), std::vector<std::string>{"127.0.0.1/media/pic.jpg"});
  // Without the server the copy still plays.
  server.reset();
  EXPECT_EQ(cache.cachedURL(remote), local);
}

TEST_F(CacheManagerDownload, NotFoundStoresNothingAndIsTriedAgain) {
  MediaCacheServer server;
  ASSERT_NE(server.port(), 0);
  LogLines logs;
  CacheManager cache(environment());
  // The query holds a made-up secret to show that the logged address leaves the query out.
  const QUrl remote = server.url(QStringLiteral("/missing/a.jpg?token=secret"));
  EXPECT_EQ(cache.cachedURL(remote), remote);
  cache.waitForQueuedJobs();
  EXPECT_EQ(cache.cachedURL(remote), remote);  // asked again: queued again
  cache.waitForQueuedJobs();
  EXPECT_TRUE(filesBelow(dir / "cache").empty());
  const std::string expected = "error for request for http://127.0.0.1:" + std::to_string(server.port()) +
                               "/missing/a.jpg, statuscode: 404";
  // Two asks give two requests and two lines, so a failure is not remembered as an answer.
  EXPECT_EQ(logs.count(expected), 2) << logs.text();
  EXPECT_EQ(logs.count("secret"), 0);
}

TEST_F(CacheManagerDownload, TwoQuickAsksDownloadOnceAndQueriesKeepTheirOwnCopies) {
  MediaCacheServer server;
  ASSERT_NE(server.port(), 0);
  CacheManager cache(environment());
  const QUrl a = server.url(QStringLiteral("/echo/clip.mp4?v=1"));
  const QUrl b = server.url(QStringLiteral("/echo/clip.mp4?v=2"));
  EXPECT_EQ(cache.cachedURL(a), a);
  // No copy exists yet at either ask, so two jobs for the same URL are queued. The second has to
  // look for the copy again when it runs, or it would download the file twice.
  EXPECT_EQ(cache.cachedURL(a), a);
  const QUrl localA = askUntilLocal(cache, a);
  const QUrl localB = askUntilLocal(cache, b);
  ASSERT_TRUE(localA.isLocalFile() && localB.isLocalFile());
  EXPECT_NE(localA, localB);
  // The server answers with the path and query it was asked for, so a mix-up of the two copies
  // would show in their content.
  EXPECT_EQ(readFile(localA.toLocalFile().toStdString()), "echo /echo/clip.mp4?v=1");
  EXPECT_EQ(readFile(localB.toLocalFile().toStdString()), "echo /echo/clip.mp4?v=2");

  // One request for each: the second job of a found the copy.
  QNetworkAccessManager probe;
  // Asks the server directly, past the cache, how many requests it had: 2 is one for each query.
  QNetworkReply* reply = probe.get(QNetworkRequest(server.url(QStringLiteral("/count"))));
  ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }, 20000));
  EXPECT_EQ(reply->readAll(), QByteArray("2"));
  reply->deleteLater();
}

TEST_F(CacheManagerDownload, SilentServerTimesOutAndLeavesNothing) {
  MediaCacheServer server;
  ASSERT_NE(server.port(), 0);
  LogLines logs;
  CacheManager cache(environment());
  const QUrl remote = server.url(QStringLiteral("/silent/a.jpg"));
  EXPECT_EQ(cache.cachedURL(remote), remote);
  cache.waitForQueuedJobs();
  // Still the remote address, so the timed-out job left no copy; this ask queues the second
  // attempt counted below.
  EXPECT_EQ(cache.cachedURL(remote), remote);
  cache.waitForQueuedJobs();
  EXPECT_TRUE(filesBelow(dir / "cache").empty());
  EXPECT_EQ(logs.count(" while download for caching"), 2) << logs.text();
}

// The time limit counts silence: a transfer twice as long as the limit whose bytes keep coming
// is cached; one that stops sending is given up and leaves nothing.
TEST_F(CacheManagerDownload, ASlowTransferIsCachedAndAStalledOneIsNot) {
  MediaCacheServer server;
  ASSERT_NE(server.port(), 0);
  LogLines logs;
  CacheManager::Environment env = environment();
  env.timeout = std::chrono::milliseconds(2000);  // 8 times the pause between the slow pieces
  CacheManager cache(env);
  const QUrl slow = server.url(QStringLiteral("/trickle/big.mp4"));
  EXPECT_EQ(cache.cachedURL(slow), slow);
  cache.waitForQueuedJobs();
  const QUrl local = cache.cachedURL(slow);
  ASSERT_TRUE(local.isLocalFile()) << logs.text();
  // The full length shows that the slow pieces were joined into one complete file.
  EXPECT_EQ(readFile(local.toLocalFile().toStdString()), std::string(1800, 't'));

  const QUrl stalled = server.url(QStringLiteral("/stall/big.mp4"));
  EXPECT_EQ(cache.cachedURL(stalled), stalled);
  cache.waitForQueuedJobs();
  // The second ask both checks the first attempt and starts another, hence two timeout lines
  // below.
  EXPECT_EQ(cache.cachedURL(stalled), stalled);
  cache.waitForQueuedJobs();
  // The slow copy stays, and the stalled transfer leaves neither a file nor a temporary part.
  EXPECT_EQ(filesBelow(dir / "cache"), std::vector<std::string>{"127.0.0.1/trickle/big.mp4"});
  EXPECT_EQ(logs.count("The request timed out after 2 s while download for caching"), 2) << logs.text();
}

// An answer whose connection ends short of its announced length is no copy, however the network
// library ends the reply: most such replies it ended without an error when the headers, the first
// bytes and the end of the connection came together.
TEST_F(CacheManagerDownload, AnAnswerCutShortOfItsLengthIsNotCached) {
  MediaCacheServer server;
  ASSERT_NE(server.port(), 0);
  LogLines logs;
  CacheManager cache(environment());
  const QUrl cut = server.url(QStringLiteral("/cut/film.mp4"));
  // How such a reply ends depends on how its pieces arrive, so one attempt could pass by luck.
  constexpr int kAsks = 8;
  for (int i = 0; i < kAsks; ++i) {
    // From the second round on this also checks the round before: a stored cut copy would be
    // answered as a local file.
    EXPECT_EQ(cache.cachedURL(cut), cut);
    cache.waitForQueuedJobs();
  }
  // Checks the last round of the loop and queues one more job, which makes 8 + 1 = 9 log lines.
  EXPECT_EQ(cache.cachedURL(cut), cut);
  cache.waitForQueuedJobs();
  EXPECT_TRUE(filesBelow(dir / "cache").empty());
  EXPECT_EQ(logs.count(" while download for caching"), kAsks + 1) << logs.text();
}

TEST_F(CacheManagerDownload, DownloadThatWouldFillTheDiskIsRefusedOrCutOff) {
  FolderHttpServer server(QString::fromStdString(served.path().string()));
  ASSERT_NE(server.port(), 0);
  const QUrl remote(QString::fromStdString(server.url("media/pic.jpg")));
  const std::int64_t margin = S3Downloader::kSpaceMargin;
  {
    LogLines logs;
    CacheManager::Environment env = environment();
    // Only 100 bytes are free above the margin, while the announced 4000 plus the margin are
    // needed, so the download is refused on its announced length.
    env.freeDiskSpace = [](const fs::path&) { return S3Downloader::kSpaceMargin + 100; };
    CacheManager cache(env);
    cache.cachedURL(remote);
    cache.waitForQueuedJobs();
    EXPECT_EQ(cache.cachedURL(remote), remote);
    cache.waitForQueuedJobs();
    EXPECT_TRUE(filesBelow(dir / "cache").empty());
    // At least one line, because the second ask above queues another attempt that may log the
    // same.
    EXPECT_GE(logs.count("Error: Not enough space, need " + std::to_string(4000 + margin) +
                         "B to download while download for caching"),
              1)
        << logs.text();
  }
  {
    // Room for the announced length, then the disk fills while the body streams.
    LogLines logs;
    // Shared, so that copies of the function use one counter, and atomic, because the download
    // that asks runs in the background.
    auto asked = std::make_shared<std::atomic<int>>(0);
    CacheManager::Environment env = environment();
    env.freeDiskSpace = [asked](const fs::path&) -> std::int64_t {
      // The first question gets twice the margin, enough for the announced length. Later ones get
      // the bare margin, which leaves no room for further bytes, so the transfer has to be cut off
      // midway and its part removed.
      return ++*asked == 1 ? S3Downloader::kSpaceMargin * 2 : S3Downloader::kSpaceMargin;
    };
    CacheManager cache(env);
    cache.cachedURL(remote);
    cache.waitForQueuedJobs();
    EXPECT_TRUE(filesBelow(dir / "cache").empty());
    // Only the start of the message is matched; the number of bytes named in it is left open.
    EXPECT_GE(logs.count("Error: Not enough space, need "), 1) << logs.text();
  }
}

}  // namespace
}  // namespace oblanto
