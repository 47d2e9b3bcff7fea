#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <fstream>
#include <regex>

#include "content/cache_manager.h"
#include "programmatic/vast_data_controller.h"
#include "programmatic/vast_notice_sender.h"
#include "programmatic/vast_view_model.h"
#include "support/log_lines.h"
#include "vast_fixture.h"

namespace oblanto {
namespace {

using testing::inlineDocument;
using testing::linearCreative;
using testing::LogLines;
using testing::spinUntil;
using testing::wrapperDocument;

// Whether a controller and every nested controller under it are done: ready or failed.
bool settled(const VastDataController& c) {
  if (c.failedToLoad()) return true;
  if (!c.readytoPlay()) return false;
  for (const auto& e : c.preparedList())
    if (auto* nested = dynamic_cast<VastViewModel*>(e.model.get()); nested && !settled(*nested->currentController()))
      return false;
  return true;
}

// What a controller prepared: the kinds of its creatives, a nested component's in brackets;
// "failed" for a failed load.
std::string prepared(const VastDataController& c) {
  if (c.failedToLoad()) return "failed";
  std::string out;
  for (const auto& e : c.preparedList()) {
    if (!out.empty()) out += " ";
    if (auto* nested = dynamic_cast<VastViewModel*>(e.model.get()))
      out += "vast[" + prepared(*nested->currentController()) + "]";
    else out += e.model->kind();
  }
  return out;
}

class VastDataControllerTest : public testing::VastFixture {
 protected:
  void SetUp() override {
    // The controller only probes its media: 8 MB that take 2 s at the server's rate.
    nginx_.write("media/clip.mp4", std::string(8 * 1000 * 1000, '\0'));
    const std::string b = base();
    const std::string clip = b + "/media/clip.mp4";
    nginx_.write("inline.xml", inlineDocument(b, "inline", linearCreative(b, "inline", clip)));
    nginx_.write("wrapper.xml", wrapperDocument(b, "wrapper", b + "/inline.xml"));
    nginx_.write("loopA.xml", wrapperDocument(b, "loopA", b + "/loopB.xml"));
    nginx_.write("loopB.xml", wrapperDocument(b, "loopB", b + "/loopA.xml?ts=1"));
    // w1 -> w2 -> ... -> w6 -> deep.xml: six wrappers.
    for (int i = 1; i <= 6; ++i) {
      const std::string next = i == 6 ? b + "/deep.xml" : b + "/w" + std::to_string(i + 1) + ".xml";
      nginx_.write("w" + std::to_string(i) + ".xml", wrapperDocument(b, "w" + std::to_string(i), next));
    }
    nginx_.write("deep.xml", inlineDocument(b, "deep", linearCreative(b, "deep", clip)));
    nginx_.write("media404.xml",
                 inlineDocument(b, "media404",
                                linearCreative(b, "m1", b + "/media/missing.mp4") + linearCreative(b, "m2", clip)));
    nginx_.write("nomedia.xml", inlineDocument(b, "nomedia",
                                               linearCreative(b, "n1", b + "/media/missing.mp4") +
                                                   linearCreative(b, "n2", clip, "00:00:20", "application/x-mpegURL") +
                                                   linearCreative(b, "n3", "file:///etc/passwd") +
                                                   linearCreative(b, "n4", "javascript:alert(1)")));
    nginx_.write("noad.xml",
                 "<VAST version=\"3.0\"><Error>" + b + "/px/err?ad=noad&amp;code=[ERRORCODE]</Error></VAST>");
    nginx_.write("gz/noad.xml", "<VAST version=\"3.0\"></VAST>");  // sent compressed, of no length
    nginx_.write("page.html", "<html><body><p>no ad</body></html>");
    std::string big(2 * 1024 * 1024, ' ');
    nginx_.write("big.xml", "<VAST>" + big + "</VAST>");
    nginx_.write("slow/inline.xml", inlineDocument(b, "slow", linearCreative(b, "slow", clip)));
  }

  // The model of the tag, loaded until every controller in its chain is done.
  std::shared_ptr<VastViewModel> loaded(const std::string& tag, VastServices services = {}) {
    auto m = vastModel(tag, false, std::move(services));
    EXPECT_TRUE(spinUntil([&] { return settled(*m->currentController()); }, 30000)) << tag;
    // Notices are asynchronous: the ones sent by now have arrived.
    testing::spinFor(300);
    return m;
  }

  // The pixels requested, without the address of the server.
  std::vector<std::string> pixels() const {
    std::vector<std::string> out;
    for (const auto& r : nginx_.requests("/px/")) out.push_back(r.uri);
    return out;
  }
};

TEST_F(VastDataControllerTest, ChainsPrepareTheirCreativesAndReportTheirErrors) {
  struct Case {
    std::string tag;
    std::string prepared;
    std::vector<std::string> pixels;  // what the ad server is told before anything is shown
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"/inline.xml", "video", {}, ""},
      {"/wrapper.xml", "vast[video]", {}, ""},
      {"/inline.xml#top", "video", {}, ""},
      // The chain comes back to the first tag (whatever its ts): it stops, and the wrapper that
      // points back gets the wrapper-limit code.
      {"/loopA.xml", "vast[failed]", {"/px/err?ad=loopB&code=302"}, "the wrapper chain comes back to"},
      // Five wrappers are followed, a sixth is not.
      {"/w2.xml", "vast[vast[vast[vast[vast[video]]]]]", {}, ""},
      {"/w1.xml", "vast[vast[vast[vast[vast[failed]]]]]", {"/px/err?ad=w6&code=302"}, "more than 5 wrappers"},
      {"/nofill", "failed", {}, "failed with status code 204"},
      {"/status/500", "failed", {}, "failed with status code 500"},
      {"/loop1", "failed", {}, ""},
      {"/page.html", "failed", {}, "error while decoding vast from"},
      {"/big.xml", "failed", {}, "larger than 1 MiB"},
      {"/noad.xml", "failed", {"/px/err?ad=noad&code=303"}, "vast has no line or wrapper"},
      {"/media404.xml", "video", {}, "failed with status code 404"},
      {"/nomedia.xml", "failed", {"/px/err?ad=nomedia&code=400"}, "Unhandled mediatype: application/x-mpegURL"},
      {"/slow/inline.xml", "failed", {}, "no complete answer within 5 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    LogLines log;
    const std::size_t before = nginx_.requests().size();
    const auto pixelsBefore = pixels().size();
    auto m = loaded(base() + c.tag);
    EXPECT_EQ(prepared(*m->currentController()), c.prepared);
    auto now = pixels();
    EXPECT_EQ(std::vector<std::string>(now.begin() + static_cast<long>(pixelsBefore), now.end()), c.pixels);
    if (!c.logged.empty()) {
      EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
    // The tag went out with its ts stamp, before a fragment; a stop is no retry.
    const auto requests = nginx_.requests();
    const std::string path = c.tag.substr(0, c.tag.find('#'));
    int tagRequests = 0;
    for (std::size_t i = before; i < requests.size(); ++i)
      if (requests[i].uri.rfind(path + "?ts=", 0) == 0) ++tagRequests;
    // (Qt's HTTP may send the first hop of a redirect loop again.)
    if (c.tag == "/loop1") {
      EXPECT_GE(tagRequests, 1);
    } else {
      EXPECT_EQ(tagRequests, 1);
    }
  }
  // The probes stop at the headers: the clip is never sent whole to the controller. The server
  // counts what it put into the socket until the probe's close reached it, which on a loaded
  // machine can be most of a second of its rate.
  for (const auto& r : nginx_.requests("/media/clip.mp4")) EXPECT_LT(r.bytes, 8 * 1000 * 1000);
  EXPECT_TRUE(nginx_.requests("/media/javascript").empty());
}

// The lines of an answer that brings no ad, or of a media file that cannot be had, give the
// answer: its address, status and headers, and for a document the length its header announced.
TEST_F(VastDataControllerTest, TheLinesOfAnAnswerWithoutAnAdDescribeTheAnswer) {
  struct Case {
    std::string tag;
    std::vector<std::string> logged;
  };
  const std::string b = base();
  const std::vector<Case> cases = {
      {"/noad.xml",
       {" \n \n content-lenght in header: ", " \n \n response:{ URL: " + b + "/noad.xml?ts=",
        "} { Status Code: 200, Headers {", " Content-Type: text/xml;"}},
      {"/gz/noad.xml",
       {" \n \n content-lenght in header: unknown \n \n response:{ URL: " + b + "/gz/noad.xml?ts=",
        " Content-Encoding: gzip;"}},
      {"/nofill",
       {"; failed with status code 204 and description { URL: " + b + "/nofill?ts=", "} { Status Code: 204, Headers {",
        "} }, but no error was thrown"}},
      {"/status/500",
       {"; failed with status code 500 and description { URL: " + b + "/status/500?ts=",
        "} { Status Code: 500, Headers {", "} }, but no error was thrown"}},
      // A media file that is not there: the probe's line describes its answer the same way.
      {"/nomedia.xml",
       {"vast media form url:\u00A0" + b + "/media/missing.mp4; failed with status code 404 and description { URL: " +
            b + "/media/missing.mp4 } { Status Code: 404, Headers {",
        " Content-Type: text/html;", "} }, but no error was thrown"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    LogLines log;
    auto m = loaded(b + c.tag);
    EXPECT_EQ(prepared(*m->currentController()), "failed");
    const std::string text = log.text();
    for (const auto& part : c.logged) EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_EQ(text.find("description none"), std::string::npos);
    // The length the header announced is the one that came.
    std::smatch size, announced;
    if (std::regex_search(text, announced, std::regex("content-lenght in header: ([0-9]+) "))) {
      ASSERT_TRUE(std::regex_search(text, size, std::regex("responsedatasize: ([0-9]+);")));
      EXPECT_EQ(announced[1], size[1]);
    }
  }
}

// Template data goes into the path and the query of an ad tag, never into its host.
TEST_F(VastDataControllerTest, TemplateDataNeverPicksTheHost) {
  LogLines log;
  auto m = loaded("http://{{host}}/inline.xml");
  EXPECT_EQ(prepared(*m->currentController()), "failed");
  EXPECT_EQ(log.count("ad tag refused: its host comes from template data"), 1) << log.text();
  EXPECT_EQ(log.count("No viable Vast Url found"), 1);
  auto plain = loaded(base() + "/inline.xml?player={{serial}}");
  EXPECT_EQ(prepared(*plain->currentController()), "video");
}

TEST_F(VastDataControllerTest, AContinuousComponentAsksAgainEveryThreeSecondsAfterANoFill) {
  auto m = vastModel(base() + "/nofill", true);
  ASSERT_TRUE(spinUntil([&] { return nginx_.requests("/nofill").size() >= 2; }, 20000));
  const auto asked = nginx_.requests("/nofill");
  EXPECT_GE(asked[1].msec - asked[0].msec, 2.95);
  EXPECT_FALSE(m->currentController()->failedToLoad());
  EXPECT_TRUE(pixels().empty());
}

// A wrapper loop in a continuous component: each cycle fails at once, and the next waits 3 s.
TEST_F(VastDataControllerTest, AContinuousComponentThatShowsNothingPausesBetweenCycles) {
  auto m = vastModel(base() + "/loopA.xml", true);
  m->appear();
  ASSERT_TRUE(spinUntil([&] { return nginx_.requests("/loopA.xml?ts=").size() >= 3; }, 20000));
  const auto asked = nginx_.requests("/loopA.xml?ts=");
  // The first cycle and the one prefetched with it, then the third after the pause.
  EXPECT_GE(asked[2].msec - asked[0].msec, 2.9);
  EXPECT_GE(nginx_.requests("/px/err?ad=loopB&code=302").size(), 2u);
}

TEST_F(VastDataControllerTest, CachedMediaAreNotAskedForAgain) {
  CacheManager::Environment env;
  env.cacheDirectory = dir_.path() / "cache";
  CacheManager cache(env);
  VastServices services;
  services.cachedURL = [&cache](const QUrl& remote) { return cache.cachedURL(remote); };
  // Through a wrapper: the nested component takes the cache too.
  auto content = vastContent(base() + "/wrapper.xml", false);
  content->data->cacheActive = true;
  auto load = [&] {
    const VastServices made = playerServices();
    services.makeImageModel = made.makeImageModel;
    services.makeVideoModel = made.makeVideoModel;
    auto m = std::make_shared<VastViewModel>(content, testing::refOf(*content), *control_, std::nullopt, true,
                                             std::nullopt, nullptr, services);
    EXPECT_TRUE(spinUntil([&] { return settled(*m->currentController()); }, 30000));
    return m;
  };
  auto first = load();
  ASSERT_EQ(prepared(*first->currentController()), "vast[video]");
  cache.waitForQueuedJobs();
  const auto mediaRequests = nginx_.requests("/media/").size();
  EXPECT_EQ(mediaRequests, 2u) << "the probe and the cache's download";
  auto second = load();
  ASSERT_EQ(prepared(*second->currentController()), "vast[video]");
  EXPECT_EQ(nginx_.requests("/media/").size(), mediaRequests) << "the cached file is shown as it is";
  auto* nested = dynamic_cast<VastViewModel*>(second->currentController()->preparedList().front().model.get());
  ASSERT_NE(nested, nullptr);
  auto* video = nested->currentController()->preparedList().front().model.get();
  EXPECT_EQ(video->name(), "clip.mp4");
}

// Every component probes through one network manager: a component dropped while its probe waits
// for a silent media server ends that probe, which would otherwise hold its connection for the
// probe's whole minute.
TEST_F(VastDataControllerTest, AComponentDroppedWhileProbingEndsItsProbe) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  const std::string b = base();
  const std::string media = "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/clip.mp4";
  nginx_.write("silentmedia.xml", inlineDocument(b, "silentmedia", linearCreative(b, "silentmedia", media)));
  auto m = vastModel(b + "/silentmedia.xml", false);
  ASSERT_TRUE(spinUntil([&] { return silent.hasPendingConnections(); }, 20000));
  QTcpSocket* probe = silent.nextPendingConnection();
  ASSERT_TRUE(spinUntil([&] { return probe->bytesAvailable() > 0; }, 20000)) << "the probe's request";
  EXPECT_TRUE(probe->readAll().startsWith("GET /clip.mp4"));
  m.reset();
  EXPECT_TRUE(spinUntil([&] { return probe->state() == QAbstractSocket::UnconnectedState; }, 10000));
}

// Notices to an ad server: an answer from 200 to 299 is a success, any other is logged.
TEST_F(VastDataControllerTest, NoticesCountOnlyTwoHundredsAsReceived) {
  LogLines log;
  VastNoticeSender sender;
  for (int status : {199, 204, 299, 300, 404})
    sender.send(VastNotice{base() + "/status/" + std::to_string(status), "start", 0});
  ASSERT_TRUE(spinUntil([&] { return nginx_.requests("/status/").size() == 5; }, 20000));
  ASSERT_TRUE(spinUntil([&] { return log.count("Vast notice for start") == 3; }, 20000)) << log.text();
  testing::spinFor(200);
  for (int status : {199, 300, 404})
    EXPECT_EQ(log.count("/status/" + std::to_string(status) + " responded with " + std::to_string(status)), 1);
  EXPECT_EQ(log.count("responded with 204"), 0);
  EXPECT_EQ(log.count("responded with 299"), 0);
  // Nothing but the web is called.
  sender.send(VastNotice{"file:///etc/passwd", "start", 0});
  sender.send(VastNotice{"http://127.0.0.1:8005/api/skip", "start", 0});
  EXPECT_EQ(log.count("not on the web"), 2);
}

// A silent server: the notice gives up after 5 s with one line.
TEST_F(VastDataControllerTest, ANoticeGivesUpOnASilentServer) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  LogLines log;
  VastNoticeSender sender;
  const std::string address = "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/px";
  sender.send(VastNotice{address, "start", 0});
  EXPECT_TRUE(
      spinUntil([&] { return log.count("vast reporting to: " + address + "; failed with error") == 1; }, 20000));
}

}  // namespace
}  // namespace oblanto
