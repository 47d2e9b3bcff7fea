/*
 * Draws HtmlTextComponentView.qml in a real window and reads pixels back. model() builds an
 * element and its view model, draw() puts it into a new window, and grab() takes a picture, also
 * again later after a change. The texts are blocks of one colour, so a single pixel tells whether
 * the block covers a place. Probe positions are given in window units and scaled to the size of
 * the picture.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "components/html_text_view_model.h"
#include "support/component_fixture.h"

namespace oblanto {
namespace {


constexpr int kWidth = 480, kHeight = 270;  // a quarter of the 1920 x 1080 design space

// One HTML text component over the whole window, drawn and read back.
class HtmlTextView : public testing::ComponentFixture {
 protected:
  std::shared_ptr<HTMLTextViewModel> model(const std::string& text, std::optional<std::string> valign = std::nullopt,
                                           double padding = 0, bool input = false) {
    auto c = testing::element("h", ComponentType::htmltext);
    c->params->position = {"relative", 0, 0, 0, 1, 1};
    c->params->isinput = input;
    c->data->text = text;
    c->data->valign = valign;
    // Without padding the field is left untouched instead of being set to 0.
    if (padding > 0) c->data->padding = padding;
    ContentRef ref = testing::refOf(*c);
    models_.push_back(std::make_shared<HTMLTextViewModel>(c, ref, *control_, 1920, 1080));
    return models_.back();
  }

  // Replaces the window and item of the call before, so a test can draw several models in turn.
  // Returns a null image if the view couldn't be created.
  QImage draw(HTMLTextViewModel& m) {
    window_ = std::make_unique<QQuickWindow>();
    window_->setColor(Qt::black);
    window_->resize(kWidth, kHeight);
    QQmlComponent component(&engine_, QUrl::fromLocalFile(OBLANTO_SOURCE_DIR "/qml/components/HtmlTextComponentView.qml"));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    // Passed at creation, so the bindings see the model from their first evaluation.
    auto* object = component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&m)}});
    item_.reset(qobject_cast<QQuickItem*>(object));
    // ASSERT needs a function returning void, so the failure is recorded here and the return
    // follows by hand.
    EXPECT_NE(item_, nullptr);
    if (!item_) return {};
    item_->setParentItem(window_->contentItem());
    item_->setSize(QSizeF(kWidth, kHeight));
    window_->show();
    return grab();
  }
  // Waits at most 5 s for the window to be exposed and then grabs in either case. The extra round
  // of events lets pending changes reach the view first.
  QImage grab() {
    QElapsedTimer waited;
    waited.start();
    while (!window_->isExposed() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return window_->grabWindow();
  }
  static bool near(QColor c, QColor want) {
    return std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
           std::abs(c.blue() - want.blue()) < 40;
  }

  std::vector<std::shared_ptr<HTMLTextViewModel>> models_;  // outlive the views
  // Members are destroyed from the last to the first: item, window, engine and then the models.
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQuickItem> item_;
};

// A block of solid colour: the span's background behind letters of the same colour.
std::string block(const std::string& colour) {
  // Letters and background share the colour, so it doesn't matter whether a probe hits a glyph or
  // the space around it.
  return "<span style=\"font-size: 5rem; color: " + colour + "; background-color: " + colour + "\">MMMM</span>";
}

TEST_F(HtmlTextView, VerticalAlignmentPlacesTheText) {
  struct Case {
    // "Middle" with a capital counts as an unknown value and gives the same place as none: the
    // top.
    std::optional<std::string> valign;
    int expectRow;  // a row inside the block
    int emptyRow;   // a row outside it
  };
  for (const auto& c : {Case{std::nullopt, 6, kHeight - 6}, Case{"bottom", kHeight - 6, 6},
                        Case{"middle", kHeight / 2, 6}, Case{"Middle", 6, kHeight / 2}}) {
    auto m = model(block("#ff0000"), c.valign);
    const QImage shot = draw(*m);
    ASSERT_FALSE(shot.isNull());
    // The picture may have more pixels than the window has units, for instance twice as many on a
    // dense display.
    const double s = shot.width() / double(kWidth);
    EXPECT_TRUE(near(shot.pixelColor(int(10 * s), int(c.expectRow * s)), Qt::red)) << c.valign.value_or("none");
    EXPECT_TRUE(near(shot.pixelColor(int(10 * s), int(c.emptyRow * s)), Qt::black)) << c.valign.value_or("none");
  }
}

TEST_F(HtmlTextView, PaddingInsetsTheTextInDesignPixels) {
  // 0.05 * 1920 = 96, and a quarter of that is 24. Column 12 is therefore still padding, while 30
  // is inside. Row 30 also clears the padding above the text.
  auto m = model(block("#ff0000"), std::nullopt, 0.05);  // 96 design pixels, 24 on screen
  const QImage shot = draw(*m);
  const double s = shot.width() / double(kWidth);
  EXPECT_TRUE(near(shot.pixelColor(int(12 * s), int(30 * s)), Qt::black));
  EXPECT_TRUE(near(shot.pixelColor(int(30 * s), int(30 * s)), Qt::red));
}

TEST_F(HtmlTextView, TemplateDataIsAppliedAndFollowed) {
  control_->setState({{"colour", "#00ff00"}});
  auto m = model("<span style=\"font-size: 5rem; color: {{colour}}; background-color: {{colour}}\">MMMM</span>");
  QImage shot = draw(*m);
  const double s = shot.width() / double(kWidth);
  EXPECT_TRUE(near(shot.pixelColor(int(10 * s), int(6 * s)), Qt::green));
  control_->setState({{"colour", "#0000ff"}});
  // After the new state the model is told to update; the same item is then grabbed again, so the
  // change must arrive through its bindings.
  m->updateButtonState();
  shot = grab();
  EXPECT_TRUE(near(shot.pixelColor(int(10 * s), int(6 * s)), Qt::blue));
}

TEST_F(HtmlTextView, TheDefaultTextIsGreyAndLarge) {
  // 2.5 rem of Arial: 48 design pixels, so capitals reach well below row 5 of the screen.
  auto m = model("<b>███████</b>");
  const QImage shot = draw(*m);
  // Counts over the top left part instead of probing one point, as the exact place of the glyphs
  // depends on the font.
  int grey = 0;
  for (int y = 0; y < shot.height() / 4; ++y)
    for (int x = 0; x < shot.width() / 2; ++x)
      if (near(shot.pixelColor(x, y), QColor(0xDD, 0xDD, 0xDD))) ++grey;
  EXPECT_GT(grey, 50);
}

TEST_F(HtmlTextView, AnInputShowsTheTextInAnEditableField) {
  // "bottom" is passed on purpose: for an input it must have no effect on where the text starts.
  auto m = model(block("#ff0000"), "bottom", 0, true);
  const QImage shot = draw(*m);
  const double s = shot.width() / double(kWidth);
  // Both items exist in the view, and only their visibility tells which one is in use.
  auto* field = item_->findChild<QQuickItem*>("htmlInput");
  auto* label = item_->findChild<QQuickItem*>("htmlText");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(field->isVisible());
  EXPECT_FALSE(label->isVisible());
  EXPECT_TRUE(near(shot.pixelColor(int(10 * s), int(6 * s)), Qt::red));  // the field starts at the top
}

}  // namespace
}  // namespace oblanto
