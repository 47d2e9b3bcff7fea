// The ticker model against a real HTTP server on loopback (python3 -m http.server), a port that
// refuses, a server that never answers, and real media files for the aspect ratios.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <fstream>

#include "components/media_probe.h"
#include "core/bounded_fetch.h"
#include "playback/play_control.h"
#include "playback/schedule_test_support.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "widgets/ticker/media_shape_cache.h"
#include "widgets/ticker/ticker_view_model.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

// Has no slash at the end, as it is also the folder given to the server; code that names a file
// adds the slash.
const QString kFeeds = QStringLiteral(OBLANTO_SOURCE_DIR "/tests/fixtures/feeds");

using testing::spinUntil;
using HttpServer = testing::FolderHttpServer;

// Builds tickers on a real PlayControl whose playback timers are moved by hand with advance().
// Loads, in contrast, take real time, so tests wait for them with spinUntil, which must turn the
// event loop.
class Ticker : public ::testing::Test {
 protected:
  Ticker() : home_("OBLANTO_HOME", dir_.path().string()) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.timeZone = [] { return TimeZone::utc(); };
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
  }

  std::unique_ptr<TickerViewModel> ticker(std::optional<std::string> url, std::optional<bool> images = {},
                                          std::optional<std::string> separator = {}) {
    // The counter gives each ticker an element name of its own, so two tickers of one address are
    // still different elements.
    auto c = testing::element("ticker-" + std::to_string(++made_), ComponentType::ticker);
    c->data->setUrl(std::move(url));
    c->data->feedimagesvisible = images;
    c->data->setSeparator(std::move(separator));
    return std::make_unique<TickerViewModel>(c, testing::refOf(*c), *control_);
  }
  static std::vector<std::string> titles(const TickerViewModel& t) {
    std::vector<std::string> out;
    for (const auto& item : t.container()->feedItems()) out.push_back(item->title.value_or("<none>"));
    return out;
  }

  // The order of these members matters. home_ is built from the path of dir_, and control_ holds a
  // pointer to timers_ and a callback that reads dir_. Members are destroyed in reverse, so
  // control_ goes before the things it uses.
  testing::TempDir dir_;
  testing::ScopedEnv home_;
  ManualPlaybackTimers timers_;
  std::unique_ptr<PlayControl> control_;
  int made_ = 0;
};

TEST_F(Ticker, ShowsAFeedFromTheServer) {
  HttpServer server(kFeeds);
  ASSERT_NE(server.port(), 0);
  for (const char* file : {"rss2.xml", "atom.xml", "rdf.xml", "feed.json"}) {
    SCOPED_TRACE(file);
    auto t = ticker(server.url(file), true);
    // Checked before spinUntil runs, while the load is still under way.
    EXPECT_TRUE(t->parsing());
    ASSERT_TRUE(spinUntil([&] { return !t->parsing(); }, 60000));
    EXPECT_FALSE(t->hasError());
    EXPECT_GE(t->container()->count(), 2);
  }
  auto rdf = ticker(server.url("rdf.xml"));
  ASSERT_TRUE(spinUntil([&] { return !rdf->parsing(); }, 60000));
  EXPECT_EQ(titles(*rdf), (std::vector<std::string>{"Sun tomorrow.", "Rain on Sunday!"}));
}

TEST_F(Ticker, ReadsLiteralListsAtOnce) {
  auto spaced = ticker("a - b - c");
  // A literal list needs no load, so its items are there as soon as the constructor returns,
  // without a turn of the event loop.
  EXPECT_FALSE(spaced->parsing());
  EXPECT_EQ(titles(*spaced), (std::vector<std::string>{"a ", " b ", " c"}));
  auto joined = ticker("a-b-c");
  EXPECT_EQ(titles(*joined), (std::vector<std::string>{"a", "b", "c"}));
  auto single = ticker("only");
  // The model applies the rule for single items itself, so one title appears twice.
  EXPECT_EQ(titles(*single), (std::vector<std::string>{"only", "only"}));

  // The log has to be captured before the ticker is made, since the line is written during
  // construction.
  testing::LogLines log;
  auto none = ticker(std::nullopt);
  // With no address nothing gets loaded: the ticker stays in its parsing state without items, and
  // the log line gives the reason.
  EXPECT_TRUE(none->parsing());
  EXPECT_EQ(none->container()->count(), 0);
  EXPECT_EQ(log.count("Failed to initiate ticker: URL empty"), 1);
}

// Each ticker shows what its own load brought: one made after another of the address starts empty
// and parsing, and shows nothing when its load fails.
TEST_F(Ticker, ATickerShowsOnlyItsOwnLoadAndTheRetryLoadsAgain) {
  // The feed is a copy in a folder of this test's own, so its content can be swapped while the
  // server runs and the address stays the same.
  testing::TempDir served;
  std::filesystem::copy_file((kFeeds + "/rdf.xml").toStdString(), served / "feed.xml");
  HttpServer server(QString::fromStdString(served.path().string()));
  ASSERT_NE(server.port(), 0);
  const std::string url = server.url("feed.xml");
  auto first = ticker(url);
  ASSERT_TRUE(spinUntil([&] { return !first->parsing(); }, 60000));
  ASSERT_EQ(first->container()->count(), 2);

  // Another ticker of the address, while the first still shows its items, waits for its own load.
  auto again = ticker(url);
  EXPECT_TRUE(again->parsing());
  // The first ticker still holds its two items of the same address, so a shared result would show
  // here as a count above 0.
  EXPECT_EQ(again->container()->count(), 0);
  ASSERT_TRUE(spinUntil([&] { return !again->parsing(); }, 60000));
  EXPECT_EQ(titles(*again), titles(*first));

  // The feed breaks: a new model of the address shows nothing, fails, and says so.
  std::ofstream(served / "feed.xml", std::ios::trunc) << "<html><body>Down for maintenance</body></html>";
  testing::LogLines log;
  auto second = ticker(url);
  EXPECT_TRUE(second->parsing());
  EXPECT_EQ(second->container()->count(), 0);
  ASSERT_TRUE(spinUntil([&] { return second->hasError(); }, 60000));
  EXPECT_FALSE(second->parsing());
  EXPECT_EQ(second->container()->count(), 0);
  // The page is well-formed XML, so the load gets as far as the check for a feed and reports that,
  // not a syntax error.
  EXPECT_EQ(log.count("Error parsing feed: not a feed"), 1);

  // It is mended; the connection retry clears the error and the new items replace the old ones.
  std::filesystem::copy_file((kFeeds + "/single.xml").toStdString(), served / "feed.xml",
                             std::filesystem::copy_options::overwrite_existing);
  // Nothing else asks for a new load here, so clearing the error is what has to start it.
  second->clearError();
  EXPECT_FALSE(second->hasError());
  // Waits for the titles themselves rather than for the end of parsing, because they also show
  // that the new content arrived. The fixture's one item is listed twice.
  ASSERT_TRUE(spinUntil(
      [&] {
        return titles(*second) == std::vector<std::string>{"Only item.", "Only item."};
      },
      60000));
}

TEST_F(Ticker, BadAnswersEndInAnErrorWithAReason) {
  testing::TempDir served;
  for (const char* f : {"page.html", "truncated.xml", "laughs.xml"})
    std::filesystem::copy_file((kFeeds + "/" + f).toStdString(), served / f);
  {
    // Writes 50 * 1024 items of 1024 + 28 bytes, about 51 MiB, far over the 10 MiB limit. The
    // inner block closes the stream, so the file is complete before the server hands it out.
    std::ofstream big(served / "big.xml", std::ios::binary);
    big << "<rss version=\"2.0\"><channel>";
    const std::string item(1024, 'x');
    for (int i = 0; i < 50 * 1024; ++i) big << "<item><title>" << item << "</title></item>";
    big << "</channel></rss>";
  }
  HttpServer server(QString::fromStdString(served.path().string()));
  ASSERT_NE(server.port(), 0);
  // Listening makes the system choose a free port. The number must be read before close(), as
  // serverPort() is 0 afterwards; once closed, connections to that port are refused.
  QTcpServer refusing;
  ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost));
  const int closed = refusing.serverPort();
  refusing.close();

  struct Case {
    std::string url;
    std::string reason;
  };
  // The first three fail in the parser, big.xml at the size limit, missing.xml with the server's
  // status because it was not copied, and the last one before any answer.
  const std::vector<Case> cases = {
      {server.url("page.html"), "not well-formed XML"},
      {server.url("truncated.xml"), "not well-formed XML"},
      {server.url("laughs.xml"), "defines entities"},
      {server.url("big.xml"), "larger than 10 MiB"},
      {server.url("missing.xml"), "the server answered 404"},
      {"http://127.0.0.1:" + std::to_string(closed) + "/feed.xml", "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // A new capture for each case, so the count of 1 below belongs to this load alone.
    testing::LogLines log;
    auto t = ticker(c.url);
    ASSERT_TRUE(spinUntil([&] { return t->hasError(); }, 60000));
    EXPECT_FALSE(t->parsing());
    EXPECT_EQ(t->container()->count(), 0);
    EXPECT_EQ(log.count("Error parsing feed: "), 1);
    EXPECT_NE(log.text().find(c.reason), std::string::npos) << log.text();
  }
}

// Items name pictures and videos of every scheme and every spelling of this machine's API: only
// those on the web stay (a ticker without a media folder shows no file), and no file is read.
TEST_F(Ticker, ItemMediaReachOnlyTheWeb) {
  testing::TempDir served;
  HttpServer server(QString::fromStdString(served.path().string()));
  ASSERT_NE(server.port(), 0);
  struct Row {
    const char* title;
    std::string media;  // an RSS media:content, or an enclosure of type video/mp4 when it ends in .mp4
    bool kept;
  } rows[] = {
      {"web picture", server.url("a.png"), true},
      {"disk picture", "file:///usr/share/pixmaps/debian-logo.png", false},
      {"passwd video", "file:///etc/passwd.mp4", false},
      {"api", "http://127.0.0.1:8005/skip?x=1", false},
      {"api by name", "http://localhost:8005/skip?x=1", false},
      {"api mapped", "http://[::ffff:127.0.0.1]:8005/skip?x=1", false},
      {"api video", "http://127.0.0.1:8005/skip.mp4", false},
      {"ftp", "ftp://example.com/a.png", false},
  };
  std::string xml = "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\"><channel><title>t</title>";
  for (const Row& row : rows) {
    const bool video = row.media.ends_with(".mp4");
    // The address goes into the attribute unescaped, so a row must not contain an ampersand, a
    // quote or an opening angle bracket. That is why the queries have a single parameter.
    xml += std::string("<item><title>") + row.title + "</title>" +
           (video ? "<enclosure url=\"" + row.media + "\" type=\"video/mp4\"/>"
                  : "<media:content url=\"" + row.media + "\"/>") +
           "</item>";
  }
  std::ofstream(served / "feed.xml") << xml << "</channel></rss>";
  testing::LogLines log;
  auto t = ticker(server.url("feed.xml"), true);
  ASSERT_TRUE(spinUntil([&] { return !t->parsing(); }, 60000));
  const auto& items = t->container()->feedItems();
  // Losing its media does not remove an item: each row still gives one, in feed order, so rows[i]
  // describes items[i].
  ASSERT_EQ(items.size(), std::size(rows));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool media = items[i]->imageURL.has_value() || items[i]->videoURL.has_value();
    // The web picture was not put in the served folder and is still kept: the address decides, not
    // whether the file exists. It is also on this machine, so a loopback host alone is no reason
    // to drop it; the API's port is.
    EXPECT_EQ(media, rows[i].kept) << rows[i].title;
    EXPECT_FALSE(items[i]->duration) << rows[i].title;
  }
  // Seven addresses are dropped, yet the load writes one line for them together.
  EXPECT_EQ(log.count("media addresses left out, neither on the web nor in the media folder"), 1) << log.text();

  // A file address is no feed address: its text is shown, the file is not read.
  const std::string file = "file://" + (served / "feed.xml").string();
  // The separator is a bar because the default hyphen may occur in the temporary path and would
  // split it. The unsplit path is then a single item, listed twice.
  auto local = ticker(file, std::nullopt, "|");
  EXPECT_EQ(titles(*local), (std::vector<std::string>{file, file}));
}

TEST(BoundedFetch, EndsWhenTheServerNeverAnswers) {
  // This server accepts connections and sends nothing, so the connection succeeds and just the
  // time limit can end the fetch.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  std::vector<QTcpSocket*> accepted;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] { accepted.push_back(silent.nextPendingConnection()); });
  FetchLimits limits;
  limits.timeout = 2s;
  std::optional<FetchResult> result;
  boundedFetch(widgetNetworkThread(), QUrl(QStringLiteral("http://127.0.0.1:%1/feed").arg(silent.serverPort())), limits,
               [&result](FetchResult r) {
                 // Hands the result to the application's thread, so that it is written on the same
                 // thread that spinUntil reads it from. The reference to the local variable holds
                 // because the test waits for the call, for far longer than the limit of 2 s.
                 QMetaObject::invokeMethod(QCoreApplication::instance(), [&result, r] { result = r; });
               });
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 30000));
  EXPECT_FALSE(result->body);
  EXPECT_TRUE(result->error.contains(QStringLiteral("within 2 s"))) << result->error.toStdString();
}

TEST_F(Ticker, StepsThroughItemsOnTheTimers) {
  auto t = ticker("a-b-c");
  TickerContainer& c = *t->container();
  c.startCycling();
  EXPECT_EQ(c.index(), 0);
  // Without a length or a speed an item stays 7 s, so the index still stands 1 ms before that and
  // moves on it. The 14 s after that are two steps: from 1 to 2, then round to 0.
  timers_.advance(6999ms);
  EXPECT_EQ(c.index(), 0);
  timers_.advance(1ms);
  EXPECT_EQ(c.index(), 1);
  timers_.advance(14s);
  EXPECT_EQ(c.index(), 0);

  // Its own length wins; else the speed plus the change's second.
  FeedItems items = literalFeedItems("x-y", "-");
  items[0]->duration = 3.0;
  c.setFeedItems(items);
  EXPECT_EQ(c.index(), 0);
  // Starting again makes the current step use the new length; the one under way began with the old
  // items. The first item then takes its own 3 s and the second the default of 7 s.
  c.stopCycling();
  c.startCycling();
  timers_.advance(3s);
  EXPECT_EQ(c.index(), 1);
  timers_.advance(7s);
  EXPECT_EQ(c.index(), 0);

  // Fewer items than the index: the index goes back below their number.
  timers_.advance(3s);
  EXPECT_EQ(c.index(), 1);
  // The list given to the container directly is not doubled, so one item remains. Index 1 would
  // lie past its end and goes back to 0.
  c.setFeedItems(literalFeedItems("z", "-"));
  EXPECT_EQ(c.index(), 0);
  // Stopped here because the ticker below runs on the same timers, and advancing them would step
  // this one as well.
  c.stopCycling();
  EXPECT_FALSE(c.cycling());

  auto c2 = testing::element("speed", ComponentType::ticker);
  c2->data->setUrl("p-q");
  TransitionType quick;
  quick.speed = 4;
  c2->data->setAnimation(quick);
  TickerViewModel fast(c2, testing::refOf(*c2), *control_);
  fast.container()->startCycling();
  // Speed 4 plus one second makes 5 s, checked from both sides with 4999 ms and 1 ms more.
  timers_.advance(4999ms);
  EXPECT_EQ(fast.container()->index(), 0);
  timers_.advance(1ms);
  EXPECT_EQ(fast.container()->index(), 1);
  fast.container()->stopCycling();
}

TEST(MediaShape, ReadsVideoAndPictureShapes) {
  testing::TempDir dir;
  const std::string wide = (dir / "wide.mp4").string();
  const std::string turned = (dir / "turned.mp4").string();
  // This file has a sound stream and no picture, so it stands for media that have no shape. The
  // paths go into shell commands unquoted, so the folder's path must contain no blanks.
  const std::string silent = (dir / "sound.m4a").string();
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25:duration=2 -pix_fmt yuv420p "
                         "-c:v libx264 -preset ultrafast " + wide).c_str()), 0);
  // Copies the stream without encoding it again and adds a rotation of 90 degrees. The stored
  // frames stay 1920 by 1080, so the 1080 / 1920 = 0.5625 expected below comes out only if the
  // probe applies the rotation.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + wide + " -c copy -metadata:s:v:0 rotate=90 " + turned).c_str()), 0);
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=duration=1 -c:a aac " + silent).c_str()), 0);
  QImage picture(800, 600, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString((dir / "picture.png").string())));

  auto shape = probeVideo(QUrl::fromLocalFile(QString::fromStdString(wide)).toString(), 20s);
  ASSERT_TRUE(shape);
  EXPECT_NEAR(shape->width / shape->height, 1.7778, 1e-3);
  ASSERT_TRUE(shape->durationSeconds);
  EXPECT_NEAR(*shape->durationSeconds, 2.0, 0.1);
  auto sideways = probeVideo(QUrl::fromLocalFile(QString::fromStdString(turned)).toString(), 20s);
  ASSERT_TRUE(sideways);
  EXPECT_NEAR(sideways->width / sideways->height, 0.5625, 1e-3);
  EXPECT_FALSE(probeVideo(QUrl::fromLocalFile(QString::fromStdString(silent)).toString(), 20s));

  // Through the cache: 16:9 until known, then the shape; a video decides alone.
  MediaAspectRatios& ratios = MediaAspectRatios::shared();
  const auto file = [&](const std::string& name) { return QUrl::fromLocalFile(QString::fromStdString((dir / name).string())).toString().toStdString(); };
  const auto picturePng = file("picture.png");
  const auto turnedMp4 = file("turned.mp4");
  const auto soundOnly = file("sound.m4a");
  EXPECT_EQ(ratios.ratio(std::nullopt, std::nullopt), 16.0 / 9.0);
  // These first calls answer 16:9 and also start the probes. Without them nothing would fill the
  // cache, and the wait below would run into its time limit.
  EXPECT_EQ(ratios.ratio(std::nullopt, picturePng), 16.0 / 9.0);
  EXPECT_EQ(ratios.ratio(turnedMp4, picturePng), 16.0 / 9.0);
  EXPECT_EQ(ratios.ratio(soundOnly, picturePng), 16.0 / 9.0);
  // The file without a picture must get a cache entry too, so a failed probe counts as answered
  // and is not left open.
  ASSERT_TRUE(spinUntil(
      [&] {
        return ratios.cached(QString::fromStdString(picturePng)) && ratios.cached(QString::fromStdString(turnedMp4)) &&
               ratios.cached(QString::fromStdString(soundOnly));
      },
      60000));
  EXPECT_NEAR(ratios.ratio(std::nullopt, picturePng), 1.3333, 1e-3);
  EXPECT_NEAR(ratios.ratio(turnedMp4, picturePng), 0.5625, 1e-3);
  // The picture's 4:3 is known by now, but it doesn't stand in for a video without a shape: the
  // default is used.
  EXPECT_EQ(ratios.ratio(soundOnly, picturePng), 16.0 / 9.0);
  // Nothing answers at this address. The call starts the attempt, the wait sees its failure reach
  // the cache, and the ratio stays at the default.
  EXPECT_EQ(ratios.ratio(std::nullopt, std::string("http://127.0.0.1:1/none.png")), 16.0 / 9.0);
  ASSERT_TRUE(
      spinUntil([&] { return ratios.cached(QStringLiteral("http://127.0.0.1:1/none.png")).has_value(); }, 60000));
  EXPECT_EQ(ratios.ratio(std::nullopt, std::string("http://127.0.0.1:1/none.png")), 16.0 / 9.0);
}

// The shapes are kept for the addresses lately asked for, a bounded number of them: a news
// ticker brings new media addresses every day for as long as the player runs.
TEST(MediaAspectRatios, KeepsTheAnswersLatelyAskedForOnly) {
  MediaAspectRatios& ratios = MediaAspectRatios::shared();
  const auto url = [](std::size_t i) { return QStringLiteral("http://127.0.0.1:1/shape-%1.png").arg(i); };
  constexpr std::size_t kFull = MediaAspectRatios::kCapacity;
  // The cache is shared by the whole process and may hold entries from other tests. Filling it to
  // capacity with new addresses pushes those out, so the order of age from here on is known:
  // url(0) is the oldest.
  for (std::size_t i = 0; i < kFull; ++i) ratios.remember(url(i), 1.0 + static_cast<double>(i));
  EXPECT_EQ(ratios.size(), kFull);
  EXPECT_EQ(ratios.cached(url(0)), 1.0);  // asked for again: the latest
  // Ten more entries need ten places. As url(0) has just been renewed, url(1) to url(10) go, and
  // url(11) is the oldest one left, with its value 1 + 11 = 12.
  for (std::size_t i = 0; i < 10; ++i) ratios.remember(url(kFull + i), 0.5);
  EXPECT_EQ(ratios.size(), kFull);
  EXPECT_EQ(ratios.cached(url(0)), 1.0);
  EXPECT_FALSE(ratios.cached(url(1)));  // the least recently asked for went first
  EXPECT_FALSE(ratios.cached(url(10)));
  EXPECT_EQ(ratios.cached(url(11)), 12.0);
  EXPECT_EQ(ratios.cached(url(kFull + 9)), 0.5);
  // Replacing an answer takes no further place, so the size stays at capacity and nothing else is
  // pushed out.
  ratios.remember(url(11), 2.0);  // a new answer for a known address replaces it
  EXPECT_EQ(ratios.cached(url(11)), 2.0);
  EXPECT_EQ(ratios.size(), kFull);
}

}  // namespace
}  // namespace oblanto
