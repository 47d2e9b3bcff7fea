#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQuickView>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <QColor>

#include <cstdlib>
#include <map>

#include "components/model/content_element_node.h"
#include "components/default_component_factory.h"
#include "components/slide_content.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"
#include "support/temp_dir.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace oblanto {
namespace {

using playlist::ComponentType;

class ColourSlide final : public PlayNode, public ContentElementSource {
 public:
  explicit ColourSlide(std::filesystem::path media) : media_(std::move(media)) {}
  void add(std::shared_ptr<playlist::ContentType> c) {
    ContentRef ref;
    ref.id = c->id;
    ref.name = c->id;
    ref.kind = std::string(playlist::keywordOf(c->data->type));
    refs_.push_back(ref);
    records_[c->id] = std::move(c);
  }
  std::vector<playlist::EffectType> effects;
  const std::string& id() const override { return id_; }
  const std::string& name() const override { return id_; }
  const std::string& syncId() const override { return empty_; }
  const std::string& rfid() const override { return empty_; }
  std::optional<PlaylistLevel> type() const override { return PlaylistLevel::slide; }
  const PlayNode* parent() const override { return nullptr; }
  std::size_t childCount() const override { return 0; }
  const PlayNode* child(std::size_t) const override { return nullptr; }
  PlaybackType mode() const override { return PlaybackType::next; }
  bool leading() const override { return false; }
  bool random() const override { return false; }
  std::string calculated() const override { return "10"; }
  bool isValid(TimePoint) const override { return true; }
  std::size_t contentCount() const override { return refs_.size(); }
  ContentRef content(std::size_t i) const override { return refs_.at(i); }
  std::shared_ptr<playlist::ContentType> contentElement(std::string_view id) const override {
    auto it = records_.find(std::string(id));
    return it == records_.end() ? nullptr : it->second;
  }
  std::optional<std::filesystem::path> mediaFolder() const override { return media_; }
  std::vector<playlist::EffectType> slideEffects() const override { return effects; }

 private:
  std::string id_ = "s", empty_;
  std::filesystem::path media_;
  std::vector<ContentRef> refs_;
  std::map<std::string, std::shared_ptr<playlist::ContentType>> records_;
};

std::shared_ptr<playlist::ContentType> element(const std::string& id, ComponentType kind, float x, float y, float w,
                                               float h) {
  auto c = std::make_shared<playlist::ContentType>();
  c->id = id;
  c->params = std::make_shared<playlist::ContentParamsType>();
  c->params->name = id;
  c->params->time.start = true;
  c->params->position = {"relative", x, y, 0, w, h};
  c->data = std::make_shared<playlist::DataType>();
  c->data->type = kind;
  c->transition.in.type = playlist::animationType::noAnimation;
  return c;
}

playlist::EffectType colourEffect(const std::string& hex) {
  playlist::EffectType e("color");
  e.color = hex;
  return e;
}

class SlideViewTest : public ::testing::Test {
 protected:
  SlideViewTest() : home_("OBLANTO_HOME", dir_.path().string()) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
  }
  void picture(const std::string& name, QColor colour) {
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(QString::fromStdString((dir_.path() / name).string())));
  }
  QImage render(SlideViewModel& model) {
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties({{"model", QVariant::fromValue<QObject*>(&model)}});
    view.setSource(QUrl(QStringLiteral("qrc:/Oblanto/Components/PlayerSlide.qml")));
    EXPECT_EQ(view.status(), QQuickView::Ready);
    for (const auto& e : view.errors()) ADD_FAILURE() << e.toString().toStdString();
    view.resize(400, 200);
    view.show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    return view.grabWindow();
  }
  testing::TempDir dir_;
  testing::ScopedEnv home_;
  ManualPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
};

bool closeTo(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

TEST_F(SlideViewTest, BackgroundAndStackingOrder) {
  picture("red.png", Qt::red);
  picture("green.png", Qt::green);
  picture("blue.png", Qt::blue);
  ColourSlide slide(dir_.path());
  slide.effects.push_back(colourEffect("#808080"));
  const std::pair<const char*, float> images[] = {{"red.png", 0.0f}, {"green.png", 0.25f}, {"blue.png", 0.5f}};
  for (const auto& [file, at] : images) {
    auto c = element(file, ComponentType::image, at, 0, 0.5f, 1);
    c->data->media_file = file;
    slide.add(c);
  }
  SlideViewModel model(&slide, Timeline::main, *control_);
  const QImage shot = render(model);
  ASSERT_EQ(shot.width(), 400);
  EXPECT_TRUE(closeTo(shot.pixelColor(50, 100), Qt::red));
  EXPECT_TRUE(closeTo(shot.pixelColor(150, 100), Qt::green));  // green lies over red
  EXPECT_TRUE(closeTo(shot.pixelColor(250, 100), Qt::blue));   // blue over green
  EXPECT_TRUE(closeTo(shot.pixelColor(390, 100), Qt::blue));
  // The view told the model it came on screen, and that it left when the view went.
  EXPECT_TRUE(model.startTime().has_value());
  EXPECT_FALSE(model.isShown());
}

TEST_F(SlideViewTest, ColourBackgroundAndText) {
  ColourSlide slide(dir_.path());
  slide.effects.push_back(colourEffect("0000FF"));
  auto t = element("t", ComponentType::text, 0, 0, 1, 1);
  t->data->text = "{{big}}";
  playlist::FontType font;
  font.color = "#FF0000";
  font.size = 0.2;
  t->data->font = font;
  slide.add(t);
  control_->setState({{"big", "MMMMMMMM"}});
  SlideViewModel model(&slide, Timeline::main, *control_);
  const QImage shot = render(model);
  EXPECT_TRUE(closeTo(shot.pixelColor(2, 198), Qt::blue));
  int red = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 400; ++x) red += closeTo(shot.pixelColor(x, y), Qt::red) ? 1 : 0;
  EXPECT_GT(red, 200);  // the text is drawn in its colour at the top
}

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  oblanto::SlideContent::registerType();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
