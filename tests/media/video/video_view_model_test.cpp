#include "media/video/video_view_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "components/component_services.h"
#include "components/flingo_view_model.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "media/image/image_view_model.h"
#include "media/shared/fake_video_player.h"
#include "playback/headless_slide_driver.h"
#include "playback/main_play_control.h"
#include "playback/model/group_play_node.h"
#include "playback/play_control.h"
#include "playback/schedule_test_support.h"
#include "playback/slide_view_model.h"
#include "support/content_elements.h"
#include "support/element_slide.h"
#include "support/log_lines.h"
#include "support/slide_plays.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::VideoSpec;
using testing::ElementSlide;
using testing::videoElement;

class VideoViewModelTest : public ::testing::Test {
 protected:
  VideoViewModelTest()
      : home_("OBLANTO_HOME", dir_.path().string()),
        timers_(TimePoint{} + std::chrono::hours(1000)),
        factory_([this](const QUrl& url, PlaybackTimers& timers) {
          auto* p = new testing::FakeVideoPlayer(url, timers, length_, &released_);
          p->slowForward = slowForward_;
          p->fastForward = fastForward_;
          made_.push_back(p);
          return sharedVideoPlayer(p);
        }) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
  }

  // Shows a slide of the given elements and answers its first video model.
  VideoViewModel* show(const std::string& calculated, std::vector<std::shared_ptr<ContentType>> elements) {
    slide_ = std::make_unique<ElementSlide>(calculated);
    for (auto& e : elements) slide_->add(std::move(e));
    model_ = std::make_unique<SlideViewModel>(slide_.get(), Timeline::main, *control_);
    model_->shown();
    timers_.runDue();
    return video(0);
  }
  VideoViewModel* video(std::size_t i) const { return dynamic_cast<VideoViewModel*>(model_->componentModels().at(i)); }
  testing::FakeVideoPlayer* fake(VideoViewModel* m) const { return static_cast<testing::FakeVideoPlayer*>(m->player()); }
  void seconds(double s) { timers_.advance(std::chrono::milliseconds(std::llround(s * 1000))); }

  ::oblanto::testing::TempDir dir_;
  ::oblanto::testing::ScopedEnv home_;
  VolumeState volume_;
  ManualPlaybackTimers timers_;
  double length_ = 60;
  bool slowForward_ = true;
  bool fastForward_ = true;
  int released_ = 0;
  std::vector<testing::FakeVideoPlayer*> made_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
  std::unique_ptr<ElementSlide> slide_;
  std::unique_ptr<SlideViewModel> model_;
};

TEST_F(VideoViewModelTest, FactoryMakesAVideoModel) {
  auto* v = show("20", {videoElement("v", {})});
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->kind(), "video");
  EXPECT_EQ(v->url(), QUrl("file:///media/clip.mp4"));
  EXPECT_EQ(v->fillMode(), "stretch");  // a slide passes no content mode
  EXPECT_TRUE(v->doPlay());
}

// Handed-over pictures and films play from the hand-over's URL; hand-over data without one (a
// picture sent as its bytes, a container's content) falls back to the element's own URL.
TEST_F(VideoViewModelTest, TheFactoryTakesTheHandOversURLElseTheElementsOwn) {
  struct Row {
    const char* name;
    ComponentType kind;
    bool handedOver;
    std::optional<std::string> handOverUrl;
    std::optional<std::string> ownUrl;
    QUrl played;
  };
  const Row rows[] = {
      {"handed-over picture with a URL", ComponentType::image, true, "http://127.0.0.1:1/a.png",
       "http://127.0.0.1:1/own.png", QUrl("http://127.0.0.1:1/a.png")},
      {"handed-over picture without one", ComponentType::image, true, std::nullopt, "http://127.0.0.1:1/own.png",
       QUrl("http://127.0.0.1:1/own.png")},
      {"handed-over film without one", ComponentType::video, true, std::nullopt, "http://127.0.0.1:1/own.mp4",
       QUrl("http://127.0.0.1:1/own.mp4")},
      {"handed-over film with a URL", ComponentType::video, true, "http://127.0.0.1:1/b.mp4",
       "http://127.0.0.1:1/own.mp4", QUrl("http://127.0.0.1:1/b.mp4")},
      {"own film", ComponentType::video, false, std::nullopt, "http://127.0.0.1:1/own.mp4",
       QUrl("http://127.0.0.1:1/own.mp4")},
      {"handed-over film, no URL at all", ComponentType::video, true, std::nullopt, std::nullopt, QUrl()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto c = testing::element("FLINGO-1", r.kind);
    c->data->setUrl(r.ownUrl);
    if (r.handedOver) {
      c->setFlingoData(FlingoData{});
      c->editFlingoData()->type = r.kind;
      c->editFlingoData()->url = r.handOverUrl;
    }
    auto made = factory_.make(c, testing::refOf(*c), *control_, nullptr);
    if (r.kind == ComponentType::image) {
      auto* image = dynamic_cast<ImageViewModel*>(made.get());
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->source(), r.played);
    } else {
      auto* video = dynamic_cast<VideoViewModel*>(made.get());
      ASSERT_NE(video, nullptr);
      EXPECT_EQ(video->url(), r.played);
    }
  }
}

TEST_F(VideoViewModelTest, MediaFileInTheSlideFolder) {
  auto c = videoElement("v", {});
  c->data->setUrl(std::nullopt);
  c->data->setMediaFile("intro.mp4");
  auto escape = videoElement("e", {});
  escape->data->setUrl(std::nullopt);
  escape->data->setMediaFile("../intro.mp4");
  show("20", {c, escape});
  EXPECT_EQ(video(0)->url(), QUrl::fromLocalFile("/media/intro.mp4"));
  EXPECT_TRUE(video(1)->url().isEmpty());
}

// Start offset, rate and duration make the item's end; the end of a non-looping video hides it.
TEST_F(VideoViewModelTest, TimingTable) {
  struct Row {
    const char* name;
    std::string slide;
    VideoSpec spec;
    double length;
    std::optional<double> componentEnd;  // the item's forward end time the model sets
    double probe, positionAtProbe;       // wall seconds after the start, video seconds then
    double wallEnd;                      // when the item ends and the component hides
  };
  const Row rows[] = {
      {"plain, endless slide", "infinite", {}, 8, std::nullopt, 3, 3, 8},
      {"10 s at speed 2 from 5 s", "60", {.cut = 5, .speed = 2, .absoluteDuration = 10}, 60, 25, 4, 13, 10},
      {"the file ends first", "60", {.cut = 5, .speed = 2, .absoluteDuration = 10}, 20, 25, 4, 13, 7.5},
      {"slide duration played at half speed", "6", {.speed = 0.5f}, 60, 3, 2, 1, 6},
      {"slow, endless slide", "infinite", {.speed = 0.5f}, 8, std::nullopt, 4, 2, 16},
      {"start beyond the end", "infinite", {.cut = 30}, 20, std::nullopt, 0, 20, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    length_ = r.length;
    auto* v = show(r.slide, {videoElement("v", r.spec)});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->player()->forwardEndTime(), r.componentEnd);
    EXPECT_NEAR(v->player()->rate(), r.spec.speed.value_or(1.0f), 1e-6);
    if (r.wallEnd > 0) {
      seconds(r.probe);
      EXPECT_NEAR(v->player()->currentTime(), r.positionAtProbe, 1e-3);
      EXPECT_TRUE(v->isVisible());
      seconds(r.wallEnd - r.probe - 0.05);
      EXPECT_TRUE(v->isVisible());
      EXPECT_FALSE(v->player()->isAtEnd());
      seconds(0.1);
    }
    EXPECT_TRUE(v->player()->isAtEnd());
    EXPECT_FALSE(v->isVisible());
    EXPECT_TRUE(model_->viewState(0)->hidden());
    EXPECT_FALSE(v->player()->isDecoding());  // held at the last frame
  }
}

TEST_F(VideoViewModelTest, LoopSeeksBackToTheStartOffset) {
  length_ = 4;
  auto* v = show("infinite", {videoElement("v", {.cut = 1, .loop = true})});
  auto* p = fake(v);
  seconds(2.9);
  EXPECT_NEAR(p->currentTime(), 3.9, 1e-3);
  seconds(0.6);  // the end was at 3 s; it plays on from the offset
  EXPECT_NEAR(p->currentTime(), 1.5, 0.02);
  EXPECT_TRUE(v->isVisible());
  EXPECT_TRUE(p->isDecoding());
  seconds(6.0);  // two more rounds
  EXPECT_NEAR(p->currentTime(), 1.5, 0.05);
  EXPECT_EQ(p->seeks, (std::vector<double>{1, 1, 1, 1}));
}

TEST_F(VideoViewModelTest, LoopOfAStartPausedVideoPausesAtTheOffset) {
  length_ = 4;
  auto* v = show("infinite", {videoElement("v", {.cut = 1, .loop = true, .startPaused = true})});
  auto* p = fake(v);
  EXPECT_TRUE(v->isVisible());
  EXPECT_FALSE(p->isDecoding());  // the slide shows it; it stays still
  seconds(5);
  EXPECT_EQ(p->currentTime(), 0);
  v->play();  // an explicit play starts it from the offset
  EXPECT_TRUE(p->isDecoding());
  seconds(3.1);
  EXPECT_TRUE(v->paused());
  EXPECT_FALSE(p->isDecoding());
  EXPECT_NEAR(p->currentTime(), 1.0, 1e-3);
}

TEST_F(VideoViewModelTest, SeekCommands) {
  auto* v = show("infinite", {videoElement("v", {})});
  auto* p = fake(v);
  seconds(3);
  struct Row {
    const char* name;
    void (VideoViewModel::*op)(double);
    double seconds, asked;
  };
  const Row rows[] = {
      {"backward past the start", &VideoViewModel::backward, 15, -12},  // from 3 s
      {"forward", &VideoViewModel::forward, 15, 15},                    // from 0 s (the player clamps)
      {"skip to", &VideoViewModel::skip, 7, 7},
      {"forward past the end", &VideoViewModel::forward, 60, 67},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    (v->*r.op)(r.seconds);
    EXPECT_EQ(p->seeks.back(), r.asked);
  }
  timers_.runDue();
  EXPECT_TRUE(p->isAtEnd());  // a seek past the end ends the item
}

TEST_F(VideoViewModelTest, ResumeKeepsThePlaybackRate) {
  auto* v = show("infinite", {videoElement("v", {.speed = 0.5f})});
  auto* p = fake(v);
  seconds(2);
  v->pause(false);
  EXPECT_EQ(p->rate(), 0);
  EXPECT_TRUE(v->paused());
  seconds(5);
  EXPECT_NEAR(p->currentTime(), 1.0, 1e-3);
  v->resume();
  EXPECT_EQ(p->rate(), 0.5);
  seconds(2);
  EXPECT_NEAR(p->currentTime(), 2.0, 1e-3);
}

// A rate the media cannot play is logged, each by its own capability, and played all the same.
TEST_F(VideoViewModelTest, UnsupportedRatesAreLogged) {
  struct Case {
    float speed;
    bool slow, fast;
    const char* logged;  // "" for none
  };
  const Case cases[] = {
      {0.5f, false, true, "video does not support playback rates < 1.0, content id: v"},
      {0.5f, true, false, ""},
      {3.0f, true, false, "video does not support playback rates > 2.0, content id: v"},
      {3.0f, false, true, ""},
      {1.5f, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.speed << " slow " << c.slow << " fast " << c.fast);
    slowForward_ = c.slow;
    fastForward_ = c.fast;
    model_.reset();
    testing::LogLines log;
    auto* v = show("infinite", {videoElement("v", {.speed = c.speed})});
    EXPECT_EQ(log.count("does not support playback rates"), *c.logged ? 1 : 0) << log.text();
    if (*c.logged) {
      EXPECT_EQ(log.count(std::string("error ") + c.logged), 1) << log.text();
    }
    EXPECT_EQ(v->player()->rate(), c.speed);
  }
}

TEST_F(VideoViewModelTest, RateZeroStaysStill) {
  auto* v = show("infinite", {videoElement("v", {.cut = 2, .speed = 0})});
  seconds(5);
  EXPECT_EQ(v->player()->currentTime(), 2);
  EXPECT_TRUE(v->isVisible());
}

TEST_F(VideoViewModelTest, TimedStopFadesOutThenStopsDecoding) {
  auto* v = show("infinite", {videoElement("v", {})});
  auto* p = fake(v);
  seconds(1);
  p->volumes.clear();
  v->stop(1.0);
  EXPECT_FALSE(v->isVisible());
  EXPECT_TRUE(p->isDecoding());
  seconds(0.5);
  EXPECT_NEAR(p->volume(), 0.5, 1e-3);
  EXPECT_TRUE(p->isDecoding());
  seconds(0.5);
  EXPECT_EQ(p->volume(), 0);
  EXPECT_FALSE(p->isDecoding());
  EXPECT_LE(p->volumes.size(), 11u);  // the start level, then ten steps a second at most
  v->play();  // a new start is heard again
  EXPECT_EQ(p->volume(), 1.0f);
  EXPECT_TRUE(p->isDecoding());
  v->stop();  // a plain stop pauses at once
  EXPECT_FALSE(p->isDecoding());
}

TEST_F(VideoViewModelTest, PlayerSharedBySameFileOnlyOnOneSlide) {
  auto* a = show("infinite", {videoElement("a", {.url = "file:///one/intro.mp4"}),
                              videoElement("b", {.url = "file:///one/intro.mp4"}),
                              videoElement("c", {.url = "file:///two/intro.mp4"})});
  auto* b = video(1);
  auto* c = video(2);
  EXPECT_EQ(a->player(), b->player());
  EXPECT_TRUE(a->doPlay());
  EXPECT_FALSE(b->doPlay());
  EXPECT_NE(a->player(), c->player());  // same name, other folder: its own player
  EXPECT_EQ(c->player()->source(), QUrl("file:///two/intro.mp4"));
  EXPECT_EQ(made_.size(), 2u);
  // The taken-over player is started, timed and ended by its maker only.
  seconds(2);
  auto seeks = fake(a)->seeks;
  b->internalPlay();
  EXPECT_EQ(fake(a)->seeks, seeks);
  // A second slide opens its own player.
  auto first = a->player();
  show("infinite", {videoElement("a", {.url = "file:///one/intro.mp4"})});
  EXPECT_NE(video(0)->player(), first);
}

TEST_F(VideoViewModelTest, DecodersGoWithTheSlide) {
  show("infinite", {videoElement("a", {.url = "file:///one/intro.mp4"}),
                    videoElement("b", {.url = "file:///one/intro.mp4"}),
                    videoElement("c", {.url = "file:///two/intro.mp4"})});
  seconds(1);
  EXPECT_EQ(released_, 0);
  model_.reset();
  EXPECT_EQ(released_, 2);
}

TEST_F(VideoViewModelTest, SubtitlesOnlyWhenAsked) {
  show("infinite", {videoElement("a", {.url = "file:///a.mp4", .subtitle = true}), videoElement("b", {})});
  ASSERT_TRUE(fake(video(0))->subtitleLanguages.has_value());
  EXPECT_FALSE(fake(video(0))->subtitleLanguages->empty());
  EXPECT_FALSE(fake(video(1))->subtitleLanguages.has_value());
}

TEST_F(VideoViewModelTest, HandedOverVideoStartsWhenReadyAndRestartsWithoutEnd) {
  length_ = 4;
  auto c = videoElement("FLINGO-1", {.speed = 2});
  c->setFlingoData(FlingoData{});
  c->editFlingoData()->type = ComponentType::video;
  c->editFlingoData()->url = "http://127.0.0.1:1/clip.mp4";
  c->editFlingoData()->infinite = true;
  c->params->time.start = false;  // shown by the hand-over, not by the slide
  auto* v = show("infinite", {c});
  EXPECT_EQ(v->url(), QUrl("http://127.0.0.1:1/clip.mp4"));
  EXPECT_EQ(v->fillMode(), "fit");
  auto* p = fake(v);
  EXPECT_FALSE(p->isDecoding());
  p->becomeReady();
  EXPECT_TRUE(p->isDecoding());
  seconds(2.1);  // 4 s at speed 2: the end, then from 0 at rate 1.0
  EXPECT_EQ(p->seeks.back(), 0);
  EXPECT_EQ(p->rate(), 1.0);
  EXPECT_TRUE(p->isDecoding());
}

// A picture of a handed-over film's id stands in for it on the screen's layers until the film
// can play without stalling; then the film takes its place and starts. A film without a preview
// keeps its own layer as it becomes ready, from a file as from the web.
TEST_F(VideoViewModelTest, AHandedOverFilmsPreviewStandsInUntilItCanPlay) {
  struct Row {
    const char* name;
    const char* url;
    bool preview;
  };
  const Row rows[] = {
      {"from the web, with a preview", "http://127.0.0.1:1/clip.mp4", true},
      {"from a file, with a preview", "file:///media/clip.mp4", true},
      {"from the web, no preview", "http://127.0.0.1:1/clip.mp4", false},
      {"from a file, no preview", "file:///media/clip.mp4", false},
  };
  FlingoViewModel& layers = ComponentServices::of(*control_).flingos();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    layers.clearFlingos(true);
    std::shared_ptr<ImageViewModel> picture;
    if (r.preview) {
      auto p = testing::element("FLINGO-1", ComponentType::image);
      picture = std::make_shared<ImageViewModel>(p, testing::refOf(*p), *control_, QUrl("http://127.0.0.1:1/still.png"),
                                                 std::nullopt, ContentMode::fit, std::nullopt);
      layers.add(picture);
    }
    auto c = videoElement("FLINGO-1", {});
    c->setFlingoData(FlingoData{});
    c->editFlingoData()->type = ComponentType::video;
    c->editFlingoData()->url = r.url;
    auto film = std::make_shared<VideoViewModel>(c, testing::refOf(*c), *control_, QUrl(r.url), ContentMode::fit,
                                                 std::nullopt, factory_.videoPlayerMaker());
    film->setSlideModel(nullptr);  // made outside a slide: its player, not yet started
    layers.add(film);
    ASSERT_EQ(layers.flingos().size(), r.preview ? 2u : 1u);
    EXPECT_EQ(layers.flingos().back(), film);
    EXPECT_EQ(layers.find("FLINGO-1"), film.get()) << "commands go to the film";
    if (picture) {
      EXPECT_EQ(layers.preview(*film), picture.get());
      EXPECT_EQ(layers.flingos().front(), picture);
    }
    fake(film.get())->becomeReady();
    ASSERT_EQ(layers.flingos().size(), 1u);
    EXPECT_EQ(layers.flingos().front(), film);
    EXPECT_TRUE(fake(film.get())->wantsToPlay());
  }
  // A second film of the id replaces the first at once: only a picture stands in.
  auto first = videoElement("FLINGO-2", {});
  auto a = std::make_shared<VideoViewModel>(first, testing::refOf(*first), *control_, QUrl("file:///media/a.mp4"),
                                            ContentMode::fit, std::nullopt, factory_.videoPlayerMaker());
  auto b = std::make_shared<VideoViewModel>(first, testing::refOf(*first), *control_, QUrl("file:///media/b.mp4"),
                                            ContentMode::fit, std::nullopt, factory_.videoPlayerMaker());
  layers.clearFlingos(true);
  layers.add(a);
  layers.add(b);
  EXPECT_EQ(layers.flingos(), FlingoViewModel::Models{b});
  layers.clearFlingos(true);
}

// A film handed over into a container shows there until it ends; then the container is free for
// the next one, as it is after a handed-over sound.
TEST_F(VideoViewModelTest, AHandedOverFilmThatEndsFreesItsContainer) {
  length_ = 4;
  show("10", {testing::element("box", ComponentType::image)});
  auto* container = dynamic_cast<ComponentViewModel*>(model_->componentModels().at(0));
  ASSERT_NE(container, nullptr);
  auto c = videoElement("FLINGO-1", {});
  c->setFlingoData(FlingoData{});
  c->editFlingoData()->type = ComponentType::video;
  c->editFlingoData()->url = "http://127.0.0.1:1/clip.mp4";
  auto film = std::make_shared<VideoViewModel>(c, testing::refOf(*c), *control_, QUrl("http://127.0.0.1:1/clip.mp4"),
                                               ContentMode::fit, std::nullopt, factory_.videoPlayerMaker());
  container->handOver().showFlingo(film);
  seconds(0.3);
  ASSERT_EQ(container->handOver().flingoViewModel(), film.get());
  film->play();
  fake(film.get())->becomeReady();
  seconds(3.9);
  EXPECT_EQ(container->handOver().flingoViewModel(), film.get()) << "shown until its end";
  seconds(0.5);
  EXPECT_EQ(container->handOver().flingoViewModel(), nullptr);
}

// The default content's film slide has no time of its own: the end of its video moves the show
// on. A film that cannot be played (a broken file, or a name that leaves the media folder) ends
// its slide too, once the slide has been on for the minimum time, and is not logged as played;
// the slide before it keeps its row.
TEST(DefaultContentFilmSlide, TheVideoEndMovesTheShowOn) {
  enum class Film { plays, broken, refused };
  for (Film film : {Film::plays, Film::broken, Film::refused}) {
    SCOPED_TRACE(film == Film::plays ? "played to its end" : film == Film::broken ? "broken file" : "refused name");
    ::oblanto::testing::TempDir home;
    ::oblanto::testing::ScopedEnv homeEnv("OBLANTO_HOME", home.path().string());
    const auto content = home.path() / "content";
    std::filesystem::copy(std::filesystem::path(OBLANTO_DEFAULT_CONTENT_DIR), content,
                          std::filesystem::copy_options::recursive);
    if (film == Film::refused) {
      const auto file = content / "welcome" / "slides" / "film.xml";
      std::ifstream in(file);
      std::string xml((std::istreambuf_iterator<char>(in)), {});
      const auto at = xml.find("media_file=\"film.mp4\"");
      ASSERT_NE(at, std::string::npos);
      xml.replace(at, std::string("media_file=\"film.mp4\"").size(), "media_file=\"../media/film.mp4\"");
      std::ofstream(file, std::ios::trunc) << xml;
    }
    ManualPlaybackTimers timers(::oblanto::testing::localTime("2026-12-16 10:00"));
    std::vector<testing::FakeVideoPlayer*> made;
    DefaultComponentFactory factory([&](const QUrl& url, PlaybackTimers& t) {
      auto* p = new testing::FakeVideoPlayer(url, t, 6.0);
      made.push_back(p);
      return sharedVideoPlayer(p);
    });
    VolumeState volume;
    testing::SlidePlays plays;
    PlaybackEnvironment env;
    env.timers = &timers;
    env.factory = &factory;
    env.volumeState = &volume;
    env.playRecorder = &plays;
    env.timeZone = [] { return ::oblanto::testing::berlin(); };
    env.random = [](std::size_t) { return std::size_t{0}; };
    env.contentDirectory = [content] { return content; };
    env.serialNumber = [] { return std::string("TESTSERIAL01"); };
    env.loadGroup = loadGroupPlayNode;
    MainPlayControl control(env);
    HeadlessSlideDriver driver(control);
    control.start();
    timers.runDue();
    auto mainSlide = [&]() -> std::string {
      const SlideViewModel* m = control.current().layer(Timeline::main).model();
      return m != nullptr && m->slide() != nullptr ? m->slide()->id() : "-";
    };
    const std::string before = mainSlide();
    ASSERT_NE(before, "-");
    ASSERT_TRUE(control.play(control.findGroup("film"), std::nullopt, true));
    timers.runDue();
    ASSERT_EQ(mainSlide(), "film");
    EXPECT_TRUE(plays.has(before));
    ASSERT_EQ(made.size(), 1u);
    if (film == Film::plays) {
      EXPECT_EQ(made[0]->source().fileName(), "film.mp4");
      EXPECT_TRUE(made[0]->isDecoding());
      timers.advance(std::chrono::milliseconds(5900));
      EXPECT_EQ(mainSlide(), "film");
      timers.advance(std::chrono::milliseconds(200));
    } else {
      if (film == Film::broken) made[0]->fail();
      timers.runDue();
      auto* video = dynamic_cast<VideoViewModel*>(control.current().layer(Timeline::main).model()->componentModels().at(0));
      ASSERT_NE(video, nullptr);
      EXPECT_TRUE(video->hasError());
      EXPECT_FALSE(made[0]->isDecoding());
      // Not a slide that flashes by: it stays for the minimum time, then moves on.
      timers.advance(std::chrono::milliseconds(9900));
      EXPECT_EQ(mainSlide(), "film");
      timers.advance(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(mainSlide(), "welcome");
    EXPECT_EQ(plays.has("film"), film == Film::plays);
    EXPECT_TRUE(plays.has(before));
  }
}

}  // namespace
}  // namespace oblanto
