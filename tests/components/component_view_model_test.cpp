#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/settings/settings.h"
#include "components/component_services.h"
#include "components/placeholder_view_model.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "media/audio/audio_view_model.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"
#include "playback/sync_controller.h"
#include "support/comma_locale.h"
#include "support/content_elements.h"
#include "support/element_slide.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "widgets/text/text_view_model.h"
#include "widgets/weather/weather_widget_view_model.h"

namespace oblanto {
namespace {

using testing::ElementSlide;

std::shared_ptr<ContentType> element(const std::string& id, ComponentType kind, float delay = 0) {
  auto c = std::make_shared<ContentType>();
  c->id = id;
  c->params = std::make_shared<ContentParamsType>();
  c->params->name = id + "-name";
  c->params->time.start = true;
  c->params->time.delay = delay;
  c->params->position = {"relative", 0.1f, 0.2f, 5.0f, 0.3f, 0.4f};
  c->data = std::make_shared<DataType>();
  c->data->type = kind;
  return c;
}

class ComponentsTest : public ::testing::Test {
 protected:
  ComponentsTest() : home_("OBLANTO_HOME", dir_.path().string()), timers_(TimePoint{} + std::chrono::hours(1000)) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
  }
  std::unique_ptr<SlideViewModel> show(ElementSlide& slide) {
    auto model = std::make_unique<SlideViewModel>(&slide, Timeline::main, *control_);
    model->shown();
    timers_.runDue();
    return model;
  }
  template <typename T = ComponentViewModel>
  static T* at(SlideViewModel& slide, std::size_t i) {
    return dynamic_cast<T*>(slide.componentModels().at(i));
  }
  void seconds(double s) { timers_.advance(std::chrono::milliseconds(static_cast<long long>(s * 1000))); }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  VolumeState volume_;
  ManualPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
};

TEST_F(ComponentsTest, FactoryPicksTheModelByKind) {
  ElementSlide slide("10", dir_.path());
  slide.add(element("img", ComponentType::image));
  slide.add(element("txt", ComponentType::text));
  slide.add(element("shp", ComponentType::shape));
  slide.add(element("aud", ComponentType::audio));
  auto weather = element("w", ComponentType::text);
  weather->editMetadata().push_back({"Weather", "widget", ""});
  slide.add(weather);
  SlideViewModel model(&slide, Timeline::main, *control_);
  ASSERT_EQ(model.componentCount(), 5);
  EXPECT_NE(at<ImageViewModel>(model, 0), nullptr);
  EXPECT_NE(at<TextViewModel>(model, 1), nullptr);
  EXPECT_EQ(at(model, 2)->metaObject(), &ComponentViewModel::staticMetaObject);
  EXPECT_NE(at<AudioViewModel>(model, 3), nullptr);
  EXPECT_NE(at<WeatherWidgetViewModel>(model, 4), nullptr);
  EXPECT_EQ(at(model, 4)->kind(), "weather");
  EXPECT_EQ(weather->data->type, ComponentType::weather);  // the correction stays in the record
  // Placement from the content's position; z by slide order, not the stored z.
  EXPECT_DOUBLE_EQ(at(model, 1)->x(), 0.1f);
  EXPECT_DOUBLE_EQ(at(model, 1)->width(), 0.3f);
  EXPECT_EQ(at(model, 1)->z(), 1);
}

// The player runs under the locale Qt takes from the environment; a decimal comma there must
// not make "0.5" read as 0.
TEST_F(ComponentsTest, AlphablendingIsReadWithAPointUnderADecimalCommaLocale) {
  testing::ScopedCommaLocale comma;
  ASSERT_TRUE(comma.active()) << "no locale with a decimal comma could be made";
  const std::pair<std::optional<std::string>, double> cases[] = {
      {"0.5", 0.5},        {"0.25", 0.25}, {"+0.5", 0.5}, {"2", 1.0},   {"-1", 0.0},
      {std::nullopt, 1.0}, {"0,5", 1.0},   {"half", 1.0}, {"nan", 1.0},
  };
  for (const auto& [value, opacity] : cases) {
    ElementSlide slide("10", dir_.path());
    auto shape = element("s", ComponentType::shape);
    EffectType alpha("alphablending");
    alpha.value = value;
    shape->setEffects({alpha});
    slide.add(shape);
    SlideViewModel model(&slide, Timeline::main, *control_);
    EXPECT_DOUBLE_EQ(at(model, 0)->opacity(), opacity) << value.value_or("(none)");
  }
}

TEST_F(ComponentsTest, TimingOfDelayedAndPlaceholderComponents) {
  ElementSlide slide("10", dir_.path());
  slide.add(element("a", ComponentType::shape));
  slide.add(element("b", ComponentType::keyboard, 2));  // a placeholder: plays for its duration
  auto model = show(slide);
  auto* a = at(*model, 0);
  auto* b = at(*model, 1);
  EXPECT_TRUE(a->isVisible());
  EXPECT_FALSE(b->isVisible());
  EXPECT_EQ(b->duration(), 8.0);  // the slide's 10 s minus its delay
  seconds(2);
  EXPECT_TRUE(b->isVisible());
  seconds(7.9);
  EXPECT_TRUE(b->isVisible());
  seconds(0.2);
  EXPECT_FALSE(b->isVisible());
  EXPECT_TRUE(b->paused());
}

TEST_F(ComponentsTest, LifeCycleCommandsAndFade) {
  ElementSlide slide("infinite", dir_.path());
  auto c = element("a", ComponentType::shape);
  c->editTransition().out.duration = 0.7f;
  c->editTransition().out.type = animationType::fade;
  slide.add(c);
  auto model = show(slide);
  auto* a = at(*model, 0);
  EXPECT_FALSE(a->duration().has_value());  // an infinite slide gives no duration
  a->pause(false);
  EXPECT_TRUE(a->paused());
  a->resume();
  EXPECT_FALSE(a->paused());
  a->stop();
  EXPECT_FALSE(a->isVisible());
  EXPECT_DOUBLE_EQ(a->fadeDuration(), 0.7f);
  a->play();
  c->editTransition().out.type = animationType::noAnimation;
  a->stop();
  EXPECT_DOUBLE_EQ(a->fadeDuration(), 0);
  a->reportError();
  EXPECT_TRUE(a->hasError());
  a->clearError();
  EXPECT_FALSE(a->hasError());
}

// A remote pause holds the component's own timing: its delayed showing and its end wait while
// it is paused and come after the time that was left; a stop ends its timing for good.
TEST_F(ComponentsTest, PauseHoldsTheTimersAndResumeGoesOnWithTheRest) {
  ElementSlide slide("infinite", dir_.path());
  auto timed = element("a", ComponentType::shape);
  timed->params->time.durationtype = "absolute";
  timed->params->time.duration = 5;
  slide.add(timed);
  slide.add(element("b", ComponentType::shape, 2));
  slide.add(element("c", ComponentType::shape, 2));
  auto model = show(slide);
  auto* a = at(*model, 0);
  auto* b = at(*model, 1);
  auto* c = at(*model, 2);
  ASSERT_TRUE(a->isVisible());
  seconds(1);
  a->handle(ComponentCommand::parse("pause", std::nullopt, std::nullopt));
  b->handle(ComponentCommand::parse("pause", std::nullopt, std::nullopt));
  c->stop();
  seconds(10);
  EXPECT_TRUE(a->isVisible());  // paused before its 5 s were up
  EXPECT_TRUE(a->paused());
  EXPECT_FALSE(b->isVisible());  // its delay waits too
  EXPECT_FALSE(c->isVisible());  // stopped: its delay never comes
  a->handle(ComponentCommand::parse("play", std::nullopt, std::nullopt));
  b->handle(ComponentCommand::parse("play", std::nullopt, std::nullopt));
  seconds(0.9);
  EXPECT_FALSE(b->isVisible());
  seconds(0.2);
  EXPECT_TRUE(b->isVisible());
  seconds(2.8);
  EXPECT_TRUE(a->isVisible());
  seconds(0.2);
  EXPECT_FALSE(a->isVisible());  // 1 s before the pause and 4 s after it
  EXPECT_FALSE(c->isVisible());
}

// A sync controller that records what the components ask it to send.
class RecordingSync final : public SyncController {
 public:
  RecordingSync(bool master, std::vector<std::string>& sent) : master_(master), sent_(sent) {}
  bool isMaster() const override { return master_; }
  void stop() override {}
  void restart() override {}
  void sendSyncTask(const SyncTask& task) override {
    sent_.push_back((task.action == SyncTaskAction::pauseComponent    ? "pause "
                     : task.action == SyncTaskAction::resumeComponent ? "resume "
                                                                      : "other ") +
                    task.syncid);
  }

 private:
  bool master_;
  std::vector<std::string>& sent_;
};

class SyncedControl final : public PlayControl {
 public:
  using PlayControl::PlayControl;
  void follow(std::unique_ptr<SyncController> sync) { syncController_ = std::move(sync); }
};

// As sync master a component tells the group of every resume, also one that no pause of its own
// came before (a component that starts paused), and of the pauses that come from outside.
TEST_F(ComponentsTest, TheMasterSendsEveryResumeAndThePausesFromOutside) {
  struct Row {
    const char* name;
    bool master;
    const char* syncId;
    bool startPaused;
    std::vector<std::string> sent;  // after resume, pause(false), pause(true), resume
  };
  const Row rows[] = {
      {"master, starts paused", true, "s", true, {"resume s", "pause s", "resume s"}},
      {"master", true, "s", false, {"resume s", "pause s", "resume s"}},
      {"master, no sync id", true, "", true, {}},
      {"slave", false, "s", true, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [this] { return dir_.path(); };
    SyncedControl control(env);
    std::vector<std::string> sent;
    control.follow(std::make_unique<RecordingSync>(r.master, sent));
    auto c = element("a", ComponentType::shape);
    c->data->startpaused = r.startPaused;
    ContentRef ref = testing::refOf(*c);
    ref.syncId = r.syncId;
    ComponentViewModel m(c, ref, control);
    EXPECT_EQ(m.paused(), r.startPaused);
    m.resume();
    m.pause(false);
    m.pause(true);
    m.resume();
    EXPECT_EQ(sent, r.sent);
  }
}

// The finish rule: hidden after the minimum time since the component was made (or at once), and
// a slide that is not on screen is not moved on.
TEST_F(ComponentsTest, ScheduleFinishWaitsForTheMinimum) {
  ElementSlide slide("infinite", dir_.path());
  slide.add(element("a", ComponentType::shape));
  slide.add(element("b", ComponentType::shape));
  slide.add(element("c", ComponentType::shape));
  auto model = show(slide);
  auto* a = at(*model, 0);
  auto* b = at(*model, 1);
  auto* c = at(*model, 2);
  seconds(3);
  a->scheduleFinish(true, false);
  b->scheduleFinish(false, true);
  seconds(0);
  timers_.runDue();
  EXPECT_FALSE(b->isVisible());
  EXPECT_TRUE(model->viewState(1)->hidden());
  seconds(6.9);
  EXPECT_TRUE(a->isVisible());
  seconds(0.2);
  EXPECT_FALSE(a->isVisible());
  seconds(5);
  c->scheduleFinish(true, false);  // 15 s after it was made: at once
  timers_.runDue();
  EXPECT_FALSE(c->isVisible());
  EXPECT_EQ(control_->current().state().trigger.kind, TriggerKind::NONE);  // the slide is not shown by a layer
}

// A failing component plays the player's fallback only when the setting asks for it, and never
// while the web fallback is on already.
TEST_F(ComponentsTest, ReportErrorPlaysTheFallbackWhenAsked) {
  ElementSlide slide("infinite", dir_.path());
  slide.add(element("a", ComponentType::shape));
  auto model = show(slide);
  auto* a = at(*model, 0);
  a->reportError();
  EXPECT_TRUE(a->hasError());
  EXPECT_TRUE(model->viewState(0)->error());
  EXPECT_FALSE(control_->hasFallbackInformation());  // "continue" by default
  a->clearError();
  settings::onWebsiteError.set("fallback");
  control_->current().setPlayerState(PLAYER_STATE::WEBCONTENT_IN_HOMEPAGE);
  a->reportError();
  EXPECT_FALSE(control_->hasFallbackInformation());
  a->clearError();
  control_->current().setPlayerState(PLAYER_STATE::SCHEDULER);
  a->reportError();
  EXPECT_TRUE(control_->hasFallbackInformation());
  EXPECT_EQ(control_->current().state().playerState, PLAYER_STATE::WEBCONTENT_IN_HOMEPAGE);
}

TEST_F(ComponentsTest, BringToFront) {
  ElementSlide slide("10", dir_.path());
  for (const char* id : {"a", "b", "c"}) slide.add(element(id, ComponentType::shape));
  auto model = show(slide);
  auto* a = at(*model, 0);
  auto* b = at(*model, 1);
  auto* c = at(*model, 2);
  for (auto* m : {a, b, c}) m->setZ(0);
  a->bringToFront();
  EXPECT_EQ(a->z(), 3);
  EXPECT_EQ(b->z(), 0);
  a->setZ(1);
  b->setZ(2);
  c->setZ(3);
  a->bringToFront();
  EXPECT_EQ(a->z(), 3);
  EXPECT_EQ(b->z(), 1);
  EXPECT_EQ(c->z(), 2);
}

TEST_F(ComponentsTest, TextRendersItsTemplateAndFollowsTheData) {
  ElementSlide slide("10", dir_.path());
  auto c = element("t", ComponentType::text);
  c->data->setText("Hi {{who}}!");
  FontType font;
  font.color = "#F00";
  font.lineheight = 1.5;
  font.weight = 700;
  c->data->setFont(font);
  slide.add(c);
  auto broken = element("b", ComponentType::text);
  broken->data->setText("{{#open}} x");
  slide.add(broken);
  auto model = show(slide);
  auto* t = at<TextViewModel>(*model, 0);
  EXPECT_EQ(t->text(), "Hi !");  // a missing key renders as nothing
  EXPECT_EQ(t->fontColor(), "#ffff0000");
  EXPECT_DOUBLE_EQ(t->lineSpacing(), 0.5);
  EXPECT_EQ(t->fontWeight(), 700);
  EXPECT_EQ(t->fontName(), "Arial");
  EXPECT_DOUBLE_EQ(t->fontSize(), 0.05);
  EXPECT_EQ(at<TextViewModel>(*model, 1)->text(), "{{#open}} x");  // a bad template shows its raw text
  control_->setState({{"who", "<you>"}});
  model->refreshComponents();
  EXPECT_EQ(t->text(), "Hi &lt;you&gt;!");
}

// The slide's start shows a linked component only when its link says so, at once or after its
// delay; the template data shows and hides it afterwards.
TEST_F(ComponentsTest, ButtonLinkShowsAndHides) {
  for (float delay : {0.0f, 2.0f}) {
    SCOPED_TRACE(delay);
    ElementSlide slide("10", dir_.path());
    auto c = element("a", ComponentType::shape, delay);
    c->setButton({"mode", "on", ""});
    slide.add(c);
    auto plain = element("b", ComponentType::shape, delay);
    slide.add(plain);
    control_->setState({{"mode", "off"}});
    auto model = show(slide);
    auto* a = at(*model, 0);
    seconds(3);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(model->viewState(0)->hidden());
    EXPECT_TRUE(at(*model, 1)->isVisible());
    control_->setState({{"mode", "on"}});
    model->refreshComponents();
    EXPECT_TRUE(a->isVisible());
    control_->setState({{"mode", "off"}});
    model->refreshComponents();
    EXPECT_FALSE(a->isVisible());

    // A link that already matches when the slide starts shows the component.
    control_->setState({{"mode", "on"}});
    auto again = show(slide);
    seconds(3);
    EXPECT_TRUE(at(*again, 0)->isVisible());
    control_->setState({{"mode", "off"}});
  }
}

// A picture whose file is not in the media folder is named in the player's log, not only by the view.
TEST_F(ComponentsTest, AMissingPictureIsNamedInTheLog) {
  std::filesystem::create_directories(dir_.path() / "media");
  std::ofstream(dir_.path() / "media" / "here.png") << "png";
  ElementSlide slide("10", dir_.path() / "media");
  auto missing = element("m", ComponentType::image);
  missing->data->setMediaFile("gone.png");
  slide.add(missing);
  auto present = element("p", ComponentType::image);
  present->data->setMediaFile("here.png");
  slide.add(present);
  testing::LogLines log;
  SlideViewModel model(&slide, Timeline::main, *control_);
  const std::string gone = (dir_.path() / "media" / "gone.png").string();
  EXPECT_EQ(log.count("warning Image m: media file " + gone + " is missing; not shown"), 1) << log.text();
  EXPECT_EQ(log.count("here.png"), 0) << log.text();
}

TEST_F(ComponentsTest, ImageSources) {
  ElementSlide slide("10", dir_.path() / "media");
  auto file = element("f", ComponentType::image);
  file->data->setMediaFile("pic.png");
  slide.add(file);
  auto escape = element("e", ComponentType::image);
  escape->data->setMediaFile("../secret.png");
  slide.add(escape);
  auto web = element("u", ComponentType::image);
  web->data->setUrl("http://127.0.0.1/x.png");
  web->data->setMediaFile("pic.png");
  slide.add(web);
  // A picture handed over as its bytes, with a URL beside them: readable bytes, and bytes that
  // are no picture (a PNG signature cut short), which give way to the URL.
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer pngBuffer(&png);
  pngBuffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(red.save(&pngBuffer, "PNG"));
  for (const auto& [id, data] : {std::pair{"b", std::vector<std::uint8_t>(png.begin(), png.end())},
                                 std::pair{"c", std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}}}) {
    auto bytes = element(id, ComponentType::image);
    bytes->setFlingoData(FlingoData{});
    bytes->editFlingoData()->type = ComponentType::image;
    bytes->editFlingoData()->url = "http://127.0.0.1/y.png";
    bytes->editFlingoData()->data = std::make_shared<const std::vector<std::uint8_t>>(data);
    slide.add(bytes);
  }
  SlideViewModel model(&slide, Timeline::main, *control_);
  auto* f = at<ImageViewModel>(model, 0);
  EXPECT_EQ(f->source(), QUrl::fromLocalFile(QString::fromStdString((dir_.path() / "media" / "pic.png").string())));
  EXPECT_EQ(f->fillMode(), "stretch");
  EXPECT_TRUE(at<ImageViewModel>(model, 1)->source().isEmpty());
  EXPECT_EQ(at<ImageViewModel>(model, 2)->source(), QUrl("http://127.0.0.1/x.png"));
  auto* b = at<ImageViewModel>(model, 3);
  EXPECT_FALSE(b->url().has_value());  // bytes win over the URL
  EXPECT_EQ(b->fillMode(), "fit");
  EXPECT_TRUE(b->source().toString().startsWith("image://inline/"));
  EXPECT_EQ(b->decodeSize(100, 100, 1), QSize(4, 4));
  auto* c = at<ImageViewModel>(model, 4);
  EXPECT_FALSE(c->url().has_value());
  EXPECT_TRUE(c->data().has_value());  // still what a hand-over sends
  EXPECT_EQ(c->source(), QUrl("http://127.0.0.1/y.png"));
}

TEST_F(ComponentsTest, APictureOfNoContentGroupIsHandedOverAsItsBytes) {
  std::vector<std::string> sent;
  ComponentServices::of(*control_).flingoImage = [&sent](const std::string& bytes) { sent.push_back(bytes); };
  ElementSlide slide("10", dir_.path() / "media");
  auto file = element("f", ComponentType::image);
  file->data->setMediaFile("pic.png");
  slide.add(file);
  auto bytes = element("b", ComponentType::image);
  bytes->setFlingoData(FlingoData{});
  bytes->editFlingoData()->type = ComponentType::image;
  bytes->editFlingoData()->data =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'});
  slide.add(bytes);
  auto missing = element("m", ComponentType::image);
  missing->data->setMediaFile("gone.png");
  slide.add(missing);
  auto web = element("u", ComponentType::image);
  web->data->setUrl("http://127.0.0.1/x.png");
  slide.add(web);
  auto fifo = element("p", ComponentType::image);
  fifo->data->setMediaFile("pipe.png");
  slide.add(fifo);
  std::filesystem::create_directories(dir_.path() / "media");
  std::ofstream(dir_.path() / "media" / "pic.png", std::ios::binary) << "PICTURE";
  ASSERT_EQ(::mkfifo((dir_.path() / "media" / "pipe.png").c_str(), 0600), 0);  // nothing ever writes it
  testing::LogLines log;
  SlideViewModel model(&slide, Timeline::main, *control_);
  // No program plays, so no content group holds the file: what goes is the bytes, the model's own
  // or its file's, never the file's path on this player.
  at<ImageViewModel>(model, 0)->handOver().sendFlingo(ScreenRegion::Top);
  at<ImageViewModel>(model, 1)->handOver().sendFlingo(ScreenRegion::Left);
  at<ImageViewModel>(model, 2)->handOver().sendFlingo(ScreenRegion::Top);
  at<ImageViewModel>(model, 3)->handOver().sendFlingo(ScreenRegion::Top);
  at<ImageViewModel>(model, 4)->handOver().sendFlingo(ScreenRegion::Top);
  EXPECT_EQ(sent, (std::vector<std::string>{"PICTURE", "\x89PNG"}));
  EXPECT_EQ(log.count("cannot read its file to hand it over"), 2) << log.text();
  EXPECT_EQ(log.count("cannot read its file to hand it over: it is not a regular file"), 1) << log.text();
  EXPECT_EQ(log.count("a picture from 127.0.0.1 is not handed over"), 1) << log.text();
}

}  // namespace
}  // namespace oblanto
