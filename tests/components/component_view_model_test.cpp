#include <gtest/gtest.h>

#include <map>

#include "components/default_component_factory.h"
#include "components/model/content_element_node.h"
#include "components/placeholder_view_model.h"
#include "components/text_view_model.h"
#include "core/volume/volume_state.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"
#include "support/element_slide.h"
#include "support/temp_dir.h"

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
  weather->metadata.push_back({"Weather", "widget", ""});
  slide.add(weather);
  SlideViewModel model(&slide, Timeline::main, *control_);
  ASSERT_EQ(model.componentCount(), 5);
  EXPECT_NE(at<ImageViewModel>(model, 0), nullptr);
  EXPECT_NE(at<TextViewModel>(model, 1), nullptr);
  EXPECT_EQ(at(model, 2)->metaObject(), &ComponentViewModel::staticMetaObject);
  EXPECT_NE(at<PlaceholderViewModel>(model, 3), nullptr);
  EXPECT_NE(at<PlaceholderViewModel>(model, 4), nullptr);
  EXPECT_EQ(at(model, 4)->kind(), "weather");
  EXPECT_EQ(weather->data->type, ComponentType::weather);  // the correction stays in the record
  // Placement from the content's position; z by slide order, not the stored z.
  EXPECT_DOUBLE_EQ(at(model, 1)->x(), 0.1f);
  EXPECT_DOUBLE_EQ(at(model, 1)->width(), 0.3f);
  EXPECT_EQ(at(model, 1)->z(), 1);
}

TEST_F(ComponentsTest, TimingOfDelayedAndPlaceholderComponents) {
  ElementSlide slide("10", dir_.path());
  slide.add(element("a", ComponentType::shape));
  slide.add(element("b", ComponentType::audio, 2));  // a placeholder: plays for its duration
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
  c->transition.out.duration = 0.7f;
  c->transition.out.type = animationType::fade;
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
  c->transition.out.type = animationType::noAnimation;
  a->stop();
  EXPECT_DOUBLE_EQ(a->fadeDuration(), 0);
  a->reportError();
  EXPECT_TRUE(a->hasError());
  a->clearError();
  EXPECT_FALSE(a->hasError());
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
  c->data->text = "Hi {{who}}!";
  FontType font;
  font.color = "#F00";
  font.lineheight = 1.5;
  font.weight = 700;
  c->data->font = font;
  slide.add(c);
  auto broken = element("b", ComponentType::text);
  broken->data->text = "{{#open}} x";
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

TEST_F(ComponentsTest, ButtonLinkShowsAndHides) {
  ElementSlide slide("10", dir_.path());
  auto c = element("a", ComponentType::shape);
  c->button.linktag = "mode";
  c->button.state = "on";
  slide.add(c);
  auto model = show(slide);
  auto* a = at(*model, 0);
  a->updateButtonState();
  EXPECT_FALSE(a->isVisible());
  control_->setState({{"mode", "on"}});
  model->refreshComponents();
  EXPECT_TRUE(a->isVisible());
  control_->setState({{"mode", "off"}});
  model->refreshComponents();
  EXPECT_FALSE(a->isVisible());
}

TEST_F(ComponentsTest, ImageSources) {
  ElementSlide slide("10", dir_.path() / "media");
  auto file = element("f", ComponentType::image);
  file->data->media_file = "pic.png";
  slide.add(file);
  auto escape = element("e", ComponentType::image);
  escape->data->media_file = "../secret.png";
  slide.add(escape);
  auto web = element("u", ComponentType::image);
  web->data->url = "http://127.0.0.1/x.png";
  web->data->media_file = "pic.png";
  slide.add(web);
  auto bytes = element("b", ComponentType::image);
  bytes->flingoData = FlingoData{};
  bytes->flingoData->type = ComponentType::image;
  bytes->flingoData->url = "http://127.0.0.1/y.png";
  bytes->flingoData->data = std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'};
  slide.add(bytes);
  SlideViewModel model(&slide, Timeline::main, *control_);
  auto* f = at<ImageViewModel>(model, 0);
  EXPECT_EQ(f->source(), QUrl::fromLocalFile(QString::fromStdString((dir_.path() / "media" / "pic.png").string())));
  EXPECT_EQ(f->fillMode(), "stretch");
  EXPECT_TRUE(at<ImageViewModel>(model, 1)->source().isEmpty());
  EXPECT_EQ(at<ImageViewModel>(model, 2)->source(), QUrl("http://127.0.0.1/x.png"));
  auto* b = at<ImageViewModel>(model, 3);
  EXPECT_FALSE(b->url().has_value());  // bytes win over the URL
  EXPECT_EQ(b->fillMode(), "fit");
  EXPECT_TRUE(b->source().toString().startsWith("data:"));
}

}  // namespace
}  // namespace oblanto
