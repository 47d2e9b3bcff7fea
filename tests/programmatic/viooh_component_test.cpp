// The VIOOH component against the fake exchange and nginx: on manual timers for its timing (the
// display time, the proof of play after it, the backoff, an early end), and in a real view under
// the private X server for what the screen shows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>

#include "factory/vast_component_services.h"
#include "media/video/media_video_player.h"
#include "programmatic/viooh_component_view_model.h"
#include "support/content_elements.h"
#include "support/log_lines.h"
#include "support/qml_view_shot.h"
#include "viooh_fixture.h"

namespace oblanto::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// 2026-03-10 13:05:09.042 UTC.
const TimePoint kStart = TimePoint(std::chrono::milliseconds(1773147909042));

VioohServices playerServices() {
  VioohServices services = vioohComponentServices(
      [](const QUrl& url, PlaybackTimers& timers) { return sharedVideoPlayer(new MediaVideoPlayer(url, timers)); });
  return services;
}

// A red PNG, or a red film of 3 s at 25 frames a second, made by ffmpeg.
std::string redPicture(const std::filesystem::path& folder) {
  const auto file = folder / "red.png";
  QProcess::execute("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x36",
                                        "-frames:v", "1", QString::fromStdString(file.string())});
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
std::string redFilm(const std::filesystem::path& folder) {
  const auto file = folder / "red.mp4";
  QProcess::execute("/usr/bin/ffmpeg",
                    {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x36:d=3:r=25", "-c:v", "libx264",
                     "-pix_fmt", "yuv420p", "-movflags", "+faststart", QString::fromStdString(file.string())});
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

template <class Timers>
class VioohComponentsOf : public VioohFixtureOf<Timers> {
 protected:
  using Base = VioohFixtureOf<Timers>;
  void SetUp() override {
    if constexpr (std::is_same_v<Timers, ManualPlaybackTimers>) this->timers_.manualClock().set(kStart);
    this->nginx_.write("/c/red.png", redPicture(this->dir_.path()));
  }

  // The exchange's answers: the manifest with the red picture, then the bids in turn.
  void exchange(const json& bids) {
    this->exchange_.control(
        {{"manifest",
          {{"status", 200},
           {"body",
            {{"data",
              {{"attributes", {{"files", {{"red", {{"id", "red"}, {"path", this->nginx_.url("/c/red.png")}}}}}}}}}}}}},
         {"bids", bids}});
  }
  json won(const std::string& id = "red", const std::string& path = "/c/red.png") {
    return {
        {"status", 200},
        {"body", {{"id", id}, {"fileLocation", this->nginx_.url(path)}, {"dealId", "D1"}, {"transactionID", "T1"}}}};
  }

  std::shared_ptr<VioohApp> readyApp() {
    auto app = this->makeApp(vioohSettings(this->exchange_));
    EXPECT_TRUE(this->pumpUntil([&] { return app->refreshed(); }));
    return app;
  }

  std::shared_ptr<VioohComponentViewModel> component(double seconds, bool continuous) {
    auto c = element("viooh1", ComponentType::viooh, 0, 0, 1, 1);
    c->params->time.duration = static_cast<float>(seconds);
    c->data->continuous = continuous;
    return std::make_shared<VioohComponentViewModel>(c, refOf(*c), *this->control_, std::nullopt, std::nullopt, true,
                                                     std::nullopt, playerServices());
  }

  json popRecord(std::size_t i) const {
    return json::parse(this->exchange_.proofsOfPlay().at(i)["body"].template get<std::string>())[0];
  }
};

using VioohComponents = VioohComponentsOf<ManualPlaybackTimers>;

TEST_F(VioohComponents, AWonImageShowsForItsTimeAndItsPlayIsProvedAfterIt) {
  exchange(json::array({won()}));
  readyApp();
  auto ad = component(7.9, false);
  // Made ahead of its display: it bids at once, and waits for its view.
  ASSERT_TRUE(pumpUntil([&] { return ad->nextViooh().has_value(); }));
  EXPECT_EQ(ad->model(), nullptr);
  timers_.advance(2s);
  ad->appear();
  ASSERT_NE(ad->model(), nullptr);
  EXPECT_EQ(ad->model()->kind(), "image");
  EXPECT_EQ(ad->model()->name(), "red");
  ad->pictureShown(ad->model());
  const TimePoint shownAt = timers_.now();
  timers_.advance(7899ms);
  pumpUntil([] { return false; }, 300);
  EXPECT_TRUE(exchange_.proofsOfPlay().empty()) << "not before its display time";
  EXPECT_NE(ad->model(), nullptr);
  timers_.advance(1ms);
  ASSERT_TRUE(pumpUntil([&] { return exchange_.proofsOfPlay().size() == 1; }));
  EXPECT_EQ(ad->model(), nullptr) << "not continuous: empty after its time";
  const json pop = popRecord(0);
  EXPECT_EQ(pop["duration_millis"], 7900);
  EXPECT_EQ(pop["timestamp"], internetDateTimeMillis(shownAt, std::chrono::seconds(0)));
  EXPECT_EQ(pop["creative_uuid"], "red");
  EXPECT_EQ(pop["campaign_ref"], "D1");
  EXPECT_EQ(pop["play_id"], "T1");
  // The bid asked for the whole seconds; exactly one bid for the whole life.
  timers_.advance(120s);
  pumpUntil([] { return false; }, 300);
  ASSERT_EQ(exchange_.bids().size(), 1u);
  EXPECT_EQ(json::parse(exchange_.bids()[0]["body"].get<std::string>())["playDurationMillis"], 7000);
  EXPECT_EQ(exchange_.bids()[0]["check"], "ok");
}

// What the creative's view reports decides what the proof of play says: the play and the display
// time count from the first picture (a video's view reports every frame), the play ends at a
// failure, and a creative that never showed a picture goes after the display time unproved.
TEST_F(VioohComponents, ThePlayIsProvedFromTheFirstPictureUntilTheEndOrAFailure) {
  enum class Event { picture, failure };
  struct Case {
    const char* name;
    std::vector<std::pair<std::chrono::milliseconds, Event>> events;  // after the ad was put up
    std::optional<int> provedMillis;                                  // none: no proof
    std::chrono::milliseconds provedFrom;
    std::chrono::milliseconds gone;  // after the ad was put up
    const char* logged;
  };
  std::vector<std::pair<std::chrono::milliseconds, Event>> frames;
  for (auto at = 0ms; at < 6000ms; at += 40ms) frames.emplace_back(at, Event::picture);
  const Case cases[] = {
      {"a picture at once, then one every frame", frames, 6000, 0ms, 6000ms, nullptr},
      {"the first picture 1.5 s late",
       {{1500ms, Event::picture}, {1540ms, Event::picture}},
       6000,
       1500ms,
       7500ms,
       nullptr},
      {"no picture at all", {}, std::nullopt, 0ms, 6000ms, "never showed a picture"},
      {"a failure after 2 s on screen",
       {{0ms, Event::picture}, {2000ms, Event::failure}},
       2000,
       0ms,
       6000ms,
       "failed to play"},
      {"a failure before the first picture",
       {{300ms, Event::failure}},
       std::nullopt,
       0ms,
       6000ms,
       "never showed a picture"},
  };
  exchange(json::array({won()}));
  readyApp();
  std::size_t proofs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogLines log;
    auto ad = component(6, false);
    ASSERT_TRUE(pumpUntil([&] { return ad->nextViooh().has_value(); }));
    ad->appear();
    ASSERT_NE(ad->model(), nullptr);
    const TimePoint putUp = timers_.now();
    for (const auto& [at, event] : c.events) {
      timers_.advance(putUp + at - timers_.now());
      if (event == Event::picture) ad->pictureShown(ad->model());
      else ad->model()->reportError();
    }
    timers_.advance(putUp + c.gone - 1ms - timers_.now());
    pumpUntil([] { return false; }, 100);
    EXPECT_NE(ad->model(), nullptr) << "on screen for its whole display time";
    timers_.advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return ad->model() == nullptr; }));
    if (c.provedMillis) {
      ASSERT_TRUE(pumpUntil([&] { return exchange_.proofsOfPlay().size() == proofs + 1; }));
      const json pop = popRecord(proofs++);
      EXPECT_EQ(pop["duration_millis"], *c.provedMillis);
      EXPECT_EQ(pop["timestamp"], internetDateTimeMillis(putUp + c.provedFrom, std::chrono::seconds(0)));
    }
    // Nothing more for it, however long one waits.
    timers_.advance(30s);
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(exchange_.proofsOfPlay().size(), proofs);
    EXPECT_TRUE(!c.logged || log.count(c.logged) == 1) << log.text();
  }
}

TEST_F(VioohComponents, NoBidShowsNothingWithOneLineAndNoClientLogsAtEachBid) {
  exchange(json::array({{{"status", 204}}}));
  {
    LogLines log;
    auto lonely = component(5, false);
    pumpUntil([&] { return log.count("Viooh component without a Viooh app") == 1; }, 5000);
    EXPECT_EQ(log.count("Viooh component without a Viooh app"), 1);
  }
  readyApp();
  LogLines log;
  auto ad = component(5, false);
  ad->appear();
  ASSERT_TRUE(pumpUntil([&] { return log.count("with statuscode 204") == 1; }));
  timers_.advance(60s);
  pumpUntil([] { return false; }, 300);
  EXPECT_EQ(log.count("with statuscode 204"), 1);
  EXPECT_EQ(ad->model(), nullptr);
  EXPECT_EQ(exchange_.bids().size(), 1u);
  // A display time that cannot be used is refused: no bid at all.
  LogLines refused;
  auto never = component(-1, true);
  pumpUntil([] { return false; }, 300);
  EXPECT_EQ(refused.count("is refused"), 1);
  EXPECT_EQ(exchange_.bids().size(), 1u);
}

// A won creative that is not stored is probed at the exchange's address; an answer other than 200
// is logged with the answer's description: its address, status and headers.
TEST_F(VioohComponents, AProbeAnsweredWithAnErrorIsLoggedWithTheAnswer) {
  exchange(json::array({won("gone", "/c/gone.png")}));
  readyApp();
  LogLines log;
  auto ad = component(5, false);
  ad->appear();
  const std::string url = nginx_.url("/c/gone.png");
  const std::string line = "viooh media form url: " + url +
                           "; failed with status code 404 and description { URL: " + url +
                           " } { Status Code: 404, Headers {";
  ASSERT_TRUE(pumpUntil([&] { return log.count(line) == 1; })) << log.text();
  EXPECT_EQ(log.count(" Content-Type: text/html;"), 1) << log.text();
  EXPECT_EQ(log.count("} }, but no error was thrown"), 1) << log.text();
  EXPECT_EQ(ad->model(), nullptr);
}

TEST_F(VioohComponents, AContinuousComponentWithoutBidsBacksOffAndKeepsTheOldAdUntilTheNextPlays) {
  exchange(json::array({won(), {{"status", 204}}}));
  readyApp();
  auto ad = component(10, true);
  ad->appear();
  ASSERT_TRUE(pumpUntil([&] { return ad->model() != nullptr; }));
  ComponentViewModel* first = ad->model();
  ad->pictureShown(first);
  // The next bid goes while the first ad is shown, and is not answered with an ad; then 5, 10, 20,
  // 40 and 60 s apart.
  // Each answer is in before the clock moves on: the pause counts from it.
  LogLines log;
  ASSERT_TRUE(pumpUntil([&] { return log.count("with statuscode 204") == 1; }));
  const std::pair<std::chrono::seconds, int> steps[] = {{4s, 2},  {1s, 3},  {10s, 4}, {20s, 5},
                                                        {40s, 6}, {60s, 7}, {60s, 8}};
  for (const auto& [step, bids] : steps) {
    timers_.advance(step);
    ASSERT_TRUE(pumpUntil([&, n = bids] { return log.count("with statuscode 204") == n - 1; }, 20000))
        << exchange_.bids().size();
    EXPECT_EQ(exchange_.bids().size(), std::size_t(bids));
    // The first ad stays on screen, long past its display time, while no next one is won.
    EXPECT_EQ(ad->model(), first) << "after "
                                  << std::chrono::duration_cast<std::chrono::seconds>(timers_.now() - kStart).count()
                                  << " s";
  }
  EXPECT_TRUE(ad->waitingForNext());
  // The proof goes out over HTTP after the display time: wait for the exchange to hold it.
  ASSERT_TRUE(pumpUntil([&] { return !exchange_.proofsOfPlay().empty(); }, 20000));
  ASSERT_EQ(exchange_.proofsOfPlay().size(), 1u);
  EXPECT_EQ(popRecord(0)["duration_millis"], 10000);

  // The next won ad takes its place the moment it is ready.
  exchange(json::array({won()}));
  timers_.advance(60s);
  ASSERT_TRUE(pumpUntil([&] { return ad->model() != nullptr && ad->model() != first; }, 20000));
  EXPECT_FALSE(ad->waitingForNext());
}

TEST_F(VioohComponents, ASlideThatEndsEarlyProvesTheShorterPlayAndBidsNoMore) {
  exchange(json::array({won(), won()}));
  readyApp();
  auto ad = component(10, true);
  ad->appear();
  ASSERT_TRUE(pumpUntil([&] { return ad->model() != nullptr; }));
  ad->pictureShown(ad->model());
  ASSERT_TRUE(pumpUntil([&] { return ad->nextViooh().has_value(); }));
  timers_.advance(3250ms);
  ad->stop(0);
  ASSERT_TRUE(pumpUntil([&] { return exchange_.proofsOfPlay().size() == 1; }));
  EXPECT_EQ(popRecord(0)["duration_millis"], 3250);
  timers_.advance(300s);
  pumpUntil([] { return false; }, 500);
  EXPECT_EQ(exchange_.bids().size(), 2u);
  EXPECT_EQ(exchange_.proofsOfPlay().size(), 1u);
}

TEST_F(VioohComponents, AComponentMadeBeforeTheClientShowsItsAdsOnceItCame) {
  exchange(json::array({won()}));
  LogLines log;
  auto ad = component(5, true);
  ad->appear();
  ASSERT_TRUE(pumpUntil([&] { return log.count("Viooh component without a Viooh app") == 1; }));
  readyApp();
  timers_.advance(5s);
  ASSERT_TRUE(pumpUntil([&] { return ad->model() != nullptr; }));
  ad->pictureShown(ad->model());
  EXPECT_EQ(log.count("error while requsting data based on returned bid"), 0);
  timers_.advance(5s);
  ASSERT_TRUE(pumpUntil([&] { return exchange_.proofsOfPlay().size() == 1; }));
  EXPECT_EQ(popRecord(0)["duration_millis"], 5000);
}

using VioohComponentView = VioohComponentsOf<QtPlaybackTimers>;

// A picture and a film, each played from the exchange (the first play) and then from the cache:
// the proof of play counts each ad's time on screen. The view is built before the component
// plays, as a slide prepared ahead is; the first ad stays its whole display time from its first
// picture, however long a loaded machine took to show it.
TEST_F(VioohComponentView, TheScreenShowsTheWonCreativeThenTheNext) {
  using Clock = std::chrono::steady_clock;
  nginx_.write("/c/red.mp4", redFilm(dir_.path()));
  for (const auto& [id, path] : {std::pair{"red", "/c/red.png"}, std::pair{"redfilm", "/c/red.mp4"}}) {
    SCOPED_TRACE(id);
    const std::size_t before = exchange_.proofsOfPlay().size();
    exchange(json::array({won(id, path)}));
    readyApp();
    auto ad = component(2, true);
    std::optional<Clock::time_point> putUp;
    QObject::connect(ad.get(), &VioohComponentViewModel::modelChanged, ad.get(), [&] {
      if (ad->model() && !putUp) putUp = Clock::now();
    });
    QmlViewShot view;
    view.show("qml/programmatic/VioohComponentView.qml", {{"model", QVariant::fromValue<QObject*>(ad.get())}},
              QSize(160, 90), Qt::black);
    // Its view is built ahead, as the next slide's is, off screen: the won ad waits for the play.
    ASSERT_TRUE(spinUntil([&] { return ad->nextViooh().has_value(); }, 30000));
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(ad->model(), nullptr);
    ad->play();
    auto red = [&] {
      const QRgb c = view.grab().pixel(80, 45);
      return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
    };
    ASSERT_TRUE(spinUntil(red, 30000)) << std::hex << view.grab().pixel(80, 45);
    ASSERT_TRUE(putUp.has_value());
    const auto seen = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *putUp);
    ASSERT_TRUE(spinUntil([&] { return exchange_.proofsOfPlay().size() >= before + 2; }, 30000));
    // A film's next view shows its first frame a moment after it came.
    EXPECT_TRUE(spinUntil(red, 30000)) << "the next ad took its place";
    ad->stop(0);
    // The display time counts from the first picture: on screen for all of it, as proved.
    const json first = popRecord(before);
    EXPECT_EQ(first["duration_millis"].get<int>(), 2000) << "seen after " << seen.count() << " ms";
    for (std::size_t i = before; i < before + 2; ++i) {
      const json pop = popRecord(i);
      EXPECT_EQ(pop["creative_uuid"], id);
      EXPECT_GT(pop["duration_millis"].get<int>(), 0);
      EXPECT_LE(pop["duration_millis"].get<int>(), 2000);
    }
  }
}

}  // namespace
}  // namespace oblanto::testing
