// The stream component over a fake player on manual timers: the guide's timers, loop restarts,
// errors, subtitle choice and volume.
#include "media/stream/stream_view_model.h"

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "media/shared/fake_stream_player.h"
#include "media/shared/stream_test_support.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"
#include "playlist/epg_data_loader.h"
#include "playlist/model/epg_data.h"
#include "support/component_fixture.h"
#include "support/content_elements.h"
#include "support/element_slide.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using namespace std::chrono;
using testing::ElementSlide;
using testing::FakeStreamPlayer;
using testing::LogLines;
using testing::streamElement;
using testing::StreamSpec;

EPGDataProgrammeType programme(std::string title, TimePoint start, TimePoint stop) {
  EPGDataProgrammeType p;
  p.title = std::move(title);
  p.startDate = start;
  p.stopDate = stop;
  return p;
}

class StreamViewModelTest : public testing::ComponentFixture {
 protected:
  StreamViewModelTest() {
    factory_.setStreamPlayerMaker([this] {
      auto* p = new FakeStreamPlayer();
      made_.push_back(p);
      return sharedStreamPlayer(p);
    });
    // The guide of "chan": three programmes, the second on air at the start.
    ChannelGuide guide;
    guide.channel = EPGDataChannelType{"chan", std::nullopt, EPGDataChannelImageType{"http://127.0.0.1/logo.png"}};
    guide.program = {programme("before", start_ - hours(2), start_ - hours(1)),
                     programme("now", start_ - minutes(30), start_ + minutes(30)),
                     programme("after", start_ + minutes(30), start_ + hours(1))};
    EPGData::shared().setEPGData("chan", std::make_shared<const ChannelGuide>(guide));
  }
  ~StreamViewModelTest() override {
    slideModel_.reset();
    EPGData::shared().clearEPGData();
  }

  // A slide of one stream element, shown; answers its model.
  StreamViewModel* show(const StreamSpec& spec) {
    slide_ = std::make_unique<ElementSlide>("infinite");
    slide_->add(streamElement("s", spec));
    slideModel_ = std::make_unique<SlideViewModel>(slide_.get(), Timeline::main, *control_);
    slideModel_->shown();
    timers_.runDue();
    return dynamic_cast<StreamViewModel*>(slideModel_->componentModels().at(0));
  }
  FakeStreamPlayer* fake(StreamViewModel* m) { return static_cast<FakeStreamPlayer*>(m->player()); }
  void ms(long long n) { timers_.advance(milliseconds(n)); }

  const TimePoint start_ = timers_.now();
  std::vector<FakeStreamPlayer*> made_;
  std::unique_ptr<ElementSlide> slide_;
  std::unique_ptr<SlideViewModel> slideModel_;
};

TEST_F(StreamViewModelTest, MadeFromTheContent) {
  LogLines log;
  auto* m = show({.url = "udp://@127.0.0.1:5004", .speed = 2.0f, .epgid = "chan"});
  ASSERT_NE(m, nullptr);
  FakeStreamPlayer* p = fake(m);
  // The media once, the rate, then the start the slide's showing asks for.
  EXPECT_EQ(p->calls, (std::vector<std::string>{"media udp://@127.0.0.1:5004", "rate 2.0", "play"}));
  ASSERT_NE(m->epg(), nullptr);
  EXPECT_EQ(m->epg()->element(), 1);  // the programme on air
  EXPECT_EQ(m->epg()->channelIcon(), "http://127.0.0.1/logo.png");
  EXPECT_TRUE(m->epg()->swipeLeft());
  EXPECT_FALSE(m->hasError());
  EXPECT_EQ(log.count("could not create media"), 0);
}

TEST_F(StreamViewModelTest, Guide) {
  struct Case {
    std::optional<std::string> epgid;
    bool guide;
  };
  // No "epgid", an unknown one, and one that differs in case: no guide.
  for (const Case& c : {Case{std::nullopt, false}, Case{"unknown", false}, Case{"Chan", false}, Case{"chan", true}}) {
    auto* m = show({.url = "http://127.0.0.1:9/live.ts", .epgid = c.epgid});
    EXPECT_EQ(m->epg() != nullptr, c.guide) << c.epgid.value_or("none");
  }
  // All programmes past: the first one.
  ChannelGuide past;
  past.program = {programme("a", start_ - hours(3), start_ - hours(2)),
                  programme("b", start_ - hours(2), start_ - hours(1))};
  EPGData::shared().setEPGData("past", std::make_shared<const ChannelGuide>(past));
  auto* m = show({.url = "http://127.0.0.1:9/live.ts", .epgid = "past"});
  ASSERT_NE(m->epg(), nullptr);
  EXPECT_EQ(m->epg()->element(), 0);
  EXPECT_FALSE(m->epg()->hasChannel());
  EXPECT_EQ(m->epg()->channelIcon(), "");
  EXPECT_EQ(m->epg()->program(-1), nullptr);
  EXPECT_EQ(m->epg()->program(2), nullptr);
  EXPECT_EQ(m->epg()->program(1)->title, "b");
  EXPECT_TRUE(m->epg()->programAt(2).isEmpty());
  // What the view reads of the programme on air: half of it has aired.
  auto* now = show({.url = "http://127.0.0.1:9/live.ts", .epgid = "chan"});
  const QVariantMap shown = now->epg()->programAt(now->epg()->element());
  EXPECT_EQ(shown["title"].toString(), "now");
  EXPECT_TRUE(shown["hasTimes"].toBool());
  EXPECT_TRUE(shown["onAir"].toBool());
  EXPECT_DOUBLE_EQ(shown["progress"].toDouble(), 0.5);
  EXPECT_FALSE(now->epg()->programAt(0)["onAir"].toBool());
  // Times without an offset: never on air, and no time row.
  ChannelGuide untimed;
  EPGDataProgrammeType bare;
  bare.title = "untimed";
  bare.start = "20260517200000";
  bare.startDate = parseEPGTime(bare.start);
  untimed.program = {programme("past", start_ - hours(2), start_ - hours(1)), bare};
  EPGData::shared().setEPGData("untimed", std::make_shared<const ChannelGuide>(untimed));
  auto* plain = show({.url = "http://127.0.0.1:9/live.ts", .epgid = "untimed"});
  EXPECT_EQ(plain->epg()->element(), 0);
  EXPECT_FALSE(plain->epg()->programAt(1)["hasTimes"].toBool());
  EXPECT_FALSE(plain->epg()->programAt(1).contains("onAir"));
}

// The guide is looked up once, as the stream is made: one that a load stores later (the first
// slide of a content load) is for the streams made after it.
TEST_F(StreamViewModelTest, AGuideStoredLaterIsForTheStreamsMadeAfterIt) {
  auto* m = show({.url = "http://127.0.0.1:9/live.ts", .epgid = "late"});
  ASSERT_EQ(m->epg(), nullptr);
  int changes = 0;
  QObject::connect(m, &StreamViewModel::epgChanged, [&] { ++changes; });
  ChannelGuide late;
  late.program = {programme("first", start_ - hours(1), start_ - minutes(1)),
                  programme("on air", start_, start_ + hours(1))};
  EPGData::shared().setEPGData("late", std::make_shared<const ChannelGuide>(late));
  emit EPGDataEvents::shared().guideStored("late");
  EXPECT_EQ(m->epg(), nullptr);
  EXPECT_EQ(changes, 0);
  ms(1000);
  EXPECT_TRUE(m->showEPG());  // the timers run; the view draws no guide without one
  auto* next = show({.url = "http://127.0.0.1:9/live.ts", .epgid = "late"});
  ASSERT_NE(next->epg(), nullptr);
  EXPECT_EQ(next->epg()->element(), 1);
}

// The stream components of a channel share its guide, and each one made shows the programme on
// air: a guide on screen since earlier moves on at once, without a move. A new load of the store
// gives the streams made after it a guide of their own.
TEST_F(StreamViewModelTest, AStreamMadeLaterMovesTheSharedGuideToTheProgrammeOnAir) {
  auto* first = show({.url = "http://127.0.0.1:9/live.ts", .epgid = "chan"});
  ASSERT_NE(first->epg(), nullptr);
  EXPECT_EQ(first->epg()->element(), 1);
  int changes = 0;
  QObject::connect(first->epg(), &EPGModel::elementChanged, [&] { ++changes; });
  auto second = [this] {
    auto slide = std::make_unique<ElementSlide>("infinite");
    slide->add(streamElement("s2", {.url = "http://127.0.0.1:9/live.ts", .epgid = "chan"}));
    auto model = std::make_unique<SlideViewModel>(slide.get(), Timeline::main, *control_);
    model->shown();
    timers_.runDue();
    return std::make_pair(std::move(slide), std::move(model));
  };
  auto stream = [](const auto& made) { return dynamic_cast<StreamViewModel*>(made.second->componentModels().at(0)); };

  // Still the same programme: nothing changes.
  const auto same = second();
  EXPECT_EQ(stream(same)->epg(), first->epg());
  EXPECT_EQ(changes, 0);
  // 31 minutes on, "after" is on air.
  ms(31 * 60 * 1000);
  const auto later = second();
  EXPECT_EQ(stream(later)->epg(), first->epg());
  EXPECT_EQ(first->epg()->element(), 2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(first->epg()->elementAnimation(), 0);

  ChannelGuide reloaded;
  reloaded.program = {programme("reloaded", start_, start_ + hours(2))};
  EPGData::shared().setEPGData("chan", std::make_shared<const ChannelGuide>(reloaded));
  const auto afterLoad = second();
  ASSERT_NE(stream(afterLoad)->epg(), first->epg());
  EXPECT_EQ(stream(afterLoad)->epg()->program(0)->title, "reloaded");
  EXPECT_EQ(first->epg()->element(), 2);
  EXPECT_EQ(first->epg()->program(2)->title, "after");
}

// In after 1 s, out at the 6 s tick, nothing else shows it again; each start has its own pair.
TEST_F(StreamViewModelTest, GuideTimers) {
  auto* m = show({.url = "http://127.0.0.1:9/live.ts", .epgid = "chan"});
  struct Step {
    long long at;
    bool shown;
  };
  long long now = 0;
  for (const Step& s : {Step{999, false}, Step{1000, true}, Step{5999, true}, Step{6000, false}, Step{7000, false},
                        Step{12000, false}, Step{30000, false}}) {
    ms(s.at - now);
    now = s.at;
    EXPECT_EQ(m->showEPG(), s.shown) << s.at;
  }
  // The view's coming on screen starts it again: in 1 s later, out at the new timer's tick.
  m->startStream();
  ms(1000);
  EXPECT_TRUE(m->showEPG());
  ms(4999);
  EXPECT_TRUE(m->showEPG());
  ms(1);
  EXPECT_FALSE(m->showEPG());
  // The timers end with the component.
  slideModel_.reset();
  EXPECT_EQ(timers_.pendingCount(), 0u);
}

// Fault: a looping stream restarted after the component's own stop and kept playing hidden.
TEST_F(StreamViewModelTest, OwnStopIsNoEndOfTheStream) {
  auto* m = show({.url = "http://127.0.0.1:9/live.ts", .loop = true});
  FakeStreamPlayer* p = fake(m);
  m->stop();
  p->report(StreamState::stopped);
  ms(5000);
  EXPECT_EQ(p->count("play"), 1);
  EXPECT_FALSE(m->isVisible());
  // Played again, its end restarts it.
  m->play();
  p->report(StreamState::opening);
  p->report(StreamState::ended);
  EXPECT_EQ(p->count("play"), 3);
  EXPECT_EQ(p->calls[p->calls.size() - 3], "stop");
  EXPECT_EQ(p->calls[p->calls.size() - 2], "position 0.0");
}

// A looping stream that ends restarts, at most once a second; one that does not loop stays
// stopped. A failure ends the looping: the stream is not tried again by itself, whatever states
// follow, until it is played again.
TEST_F(StreamViewModelTest, LoopRestartsAtMostOnceASecondAndNeverAfterAFailure) {
  auto* m = show({.url = "http://127.0.0.1:9/live.ts", .loop = true});
  FakeStreamPlayer* p = fake(m);
  p->report(StreamState::opening);
  p->report(StreamState::ended);
  EXPECT_EQ(p->count("play"), 2);
  // The stop of the restart itself is ignored until the player opens again.
  p->report(StreamState::stopped);
  EXPECT_EQ(p->count("play"), 2);
  for (int second = 0; second < 3; ++second) {
    p->report(StreamState::opening);
    p->report(StreamState::ended);
    EXPECT_EQ(p->count("play"), 2 + second) << second;
    ms(1000);
    EXPECT_EQ(p->count("play"), 3 + second) << second;
  }
  p->report(StreamState::opening);
  p->report(StreamState::error);
  EXPECT_TRUE(m->hasError());
  p->report(StreamState::stopped);
  p->report(StreamState::ended);
  ms(5000);
  EXPECT_EQ(p->count("play"), 5);
  EXPECT_TRUE(m->isVisible());
  // Played again (its error cleared by whoever retries components), it loops again.
  m->clearError();
  m->play();
  EXPECT_EQ(p->count("play"), 6);
  p->report(StreamState::opening);
  p->report(StreamState::ended);
  EXPECT_EQ(p->count("play"), 7);
  auto* once = show({.url = "http://127.0.0.1:9/live.ts", .loop = false});
  FakeStreamPlayer* q = fake(once);
  q->report(StreamState::ended);
  q->report(StreamState::stopped);
  ms(3000);
  EXPECT_EQ(q->count("play"), 1);
  EXPECT_TRUE(once->isVisible());
}

// Played again while its error still stands (as the local API's play of a shown component does),
// a looping stream loops again; a failure of that run ends its looping once more.
TEST_F(StreamViewModelTest, PlayedAgainWithItsErrorStandingItLoopsAgain) {
  auto* m = show({.url = "http://127.0.0.1:9/live.ts", .loop = true});
  FakeStreamPlayer* p = fake(m);
  p->report(StreamState::opening);
  p->report(StreamState::error);
  p->report(StreamState::ended);
  ms(5000);
  ASSERT_EQ(p->count("play"), 1);

  m->play();
  EXPECT_TRUE(m->hasError());
  EXPECT_EQ(p->count("play"), 2);
  for (int round = 0; round < 2; ++round) {
    p->report(StreamState::opening);
    p->report(StreamState::ended);
    ms(1000);
    EXPECT_EQ(p->count("play"), 3 + round) << round;
  }
  p->report(StreamState::opening);
  p->report(StreamState::error);
  p->report(StreamState::ended);
  ms(5000);
  EXPECT_EQ(p->count("play"), 4);
}

TEST_F(StreamViewModelTest, ErrorsReportTheComponent) {
  LogLines log;
  settings::onWebsiteError.set("fallback");
  auto* m = show({.url = "http://127.0.0.1:9/live.ts"});
  fake(m)->report(StreamState::error);
  EXPECT_TRUE(m->hasError());
  EXPECT_EQ(log.count("error loading stream with url: http://127.0.0.1:9/live.ts"), 1);
  EXPECT_EQ(control_->current().state().playerState, PLAYER_STATE::WEBCONTENT_IN_HOMEPAGE);
  m->clearError();
  EXPECT_FALSE(m->hasError());
  settings::onWebsiteError.set("continue");
}

// No URL or one that does not parse: the warning, nothing played, no error; the guide shows.
TEST_F(StreamViewModelTest, NoUsableURL) {
  for (const std::optional<std::string>& url : {std::optional<std::string>{}, std::optional<std::string>{"no url"},
                                                std::optional<std::string>{"http://[::1"}}) {
    LogLines log;
    auto* m = show({.url = url, .epgid = "chan"});
    FakeStreamPlayer* p = fake(m);
    EXPECT_EQ(log.count("could not create media with url "), 1) << url.value_or("none");
    EXPECT_EQ(p->count("play"), 0);
    EXPECT_FALSE(m->hasError());
    m->play();
    EXPECT_EQ(p->count("play"), 0);
    EXPECT_FALSE(m->hasError());
    // The guide shows all the same.
    ms(1000);
    EXPECT_TRUE(m->showEPG());
  }
}

TEST_F(StreamViewModelTest, SubtitleChoiceWhileBuffering) {
  struct Case {
    bool subtitle;
    std::vector<int> indexes;
    int current;
    int want;
  };
  const Case cases[] = {
      {true, {-1, 3, 5}, -1, 5}, {true, {-1, 3, 5}, 5, 5},  // already chosen: no call
      {true, {-1}, -1, -1},                                 // one entry: nothing changes
      {true, {}, -1, -1},        {false, {-1, 3, 5}, -1, -1},
  };
  for (const Case& c : cases) {
    LogLines log;
    auto* m = show({.url = "http://127.0.0.1:9/live.ts", .subtitle = c.subtitle});
    FakeStreamPlayer* p = fake(m);
    p->subtitles = c.indexes;
    p->subtitle = c.current;
    p->report(StreamState::buffering);
    EXPECT_EQ(p->subtitle, c.want);
    const bool changed = c.want != c.current;
    EXPECT_EQ(p->count("subtitle " + std::to_string(c.want)), changed ? 1 : 0);
    EXPECT_EQ(log.count("Setting sub title index to: " + std::to_string(c.want)), changed ? 1 : 0);
    EXPECT_EQ(log.count("Current Subtitle index is: " + std::to_string(c.want)), changed ? 1 : 0);
  }
}

TEST_F(StreamViewModelTest, PauseResumeAndVolume) {
  LogLines log;
  auto* m = show({.url = "http://127.0.0.1:9/live.ts"});
  FakeStreamPlayer* p = fake(m);
  m->pause(true);
  EXPECT_EQ(p->calls.back(), "pause");
  EXPECT_TRUE(m->paused());
  m->resume();
  EXPECT_EQ(p->calls.back(), "play");
  EXPECT_FALSE(m->paused());
  EXPECT_EQ(log.count("stream paused"), 1);
  EXPECT_EQ(log.count("Stream resumed"), 1);
  m->applyVolume(0.25f);
  EXPECT_EQ(p->volume, 25);
  EXPECT_FLOAT_EQ(m->currentVolume(), 0.25f);
  p->audio = false;
  m->applyVolume(0.8f);
  EXPECT_EQ(p->volume, 25);
  EXPECT_FLOAT_EQ(m->currentVolume(), 0.0f);
}

}  // namespace
}  // namespace oblanto
