/*
 * Draws the HTML text component from its real QML file into a window and judges it by the pixels
 * of the grabbed picture. A test builds a model, hands it to draw(), and looks at single points or
 * at the box around a colour. The window is a quarter of the design size, so 96 design pixels are
 * 24 on screen. Grabbed pictures may have more pixels than the window has points, so positions are
 * scaled by the ratio of the two widths.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <filesystem>

#include "support/component_fixture.h"
#include "support/log_lines.h"
#include "support/markup_text_probe.h"
#include "support/temp_dir.h"
#include "widgets/text/html_text_view_model.h"

namespace oblanto {
namespace {

constexpr int kWidth = 480, kHeight = 270;  // a quarter of the 1920 x 1080 design space

// One HTML text component over the whole window, drawn and read back.
class HtmlTextView : public testing::ComponentFixture {
 protected:
  // Builds the model for the full design area and keeps it in models_, because the view receives
  // only a plain pointer to it.
  std::shared_ptr<HTMLTextViewModel> model(const std::string& text, std::optional<std::string> valign = std::nullopt,
                                           double padding = 0, bool input = false) {
    auto c = testing::element("h", ComponentType::htmltext);
    c->params->position = {"relative", 0, 0, 0, 1, 1};
    c->params->isinput = input;
    c->data->setText(text);
    c->data->setValign(valign);
    if (padding > 0) c->data->setPadding(padding);
    ContentRef ref = testing::refOf(*c);
    models_.push_back(std::make_shared<HTMLTextViewModel>(c, ref, *control_, 1920, 1080));
    return models_.back();
  }

  // Each call makes a new window and a new item, so a test can draw several models in turn. Later
  // changes to the same view are read with grab().
  QImage draw(HTMLTextViewModel& m, QColor ground = Qt::black) {
    window_ = std::make_unique<QQuickWindow>();
    window_->setColor(ground);
    window_->resize(kWidth, kHeight);
    QQmlComponent component(&engine_,
                            QUrl::fromLocalFile(OBLANTO_SOURCE_DIR "/qml/widgets/text/HtmlTextComponentView.qml"));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    auto* object = component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&m)}});
    item_.reset(qobject_cast<QQuickItem*>(object));
    EXPECT_NE(item_, nullptr);
    // A failed expectation does not end the function, so a missing item returns a null picture
    // before it is used.
    if (!item_) return {};
    item_->setParentItem(window_->contentItem());
    item_->setSize(QSizeF(kWidth, kHeight));
    window_->show();
    return grab();
  }
  // Waits up to 5 s of real time for the window to be exposed and handles what is pending, so
  // changes to the model reach the items before the window is drawn and read back.
  QImage grab() {
    QElapsedTimer waited;
    waited.start();
    while (!window_->isExposed() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return window_->grabWindow();
  }
  // Each channel may be off by less than 40, which allows for blended edges and small differences
  // in colour.
  static bool near(QColor c, QColor want) {
    return std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
           std::abs(c.blue() - want.blue()) < 40;
  }

  std::vector<std::shared_ptr<HTMLTextViewModel>> models_;  // outlive the views
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
  // Members are destroyed from the last to the first: the item, then its window, the engine and
  // finally the models.
  std::unique_ptr<QQuickItem> item_;
};

// A block of solid colour: the span's background behind letters of the same colour.
std::string block(const std::string& colour) {
  // With the background in the letters' colour, a sampled point is right whether it falls on a
  // letter or between two. The block is 5rem, or 96 design pixels, high, which is 24 on screen.
  return "<span style=\"font-size: 5rem; color: " + colour + "; background-color: " + colour + "\">MMMM</span>";
}

TEST_F(HtmlTextView, VerticalAlignmentPlacesTheText) {
  struct Case {
    std::optional<std::string> valign;
    int expectRow;  // a row inside the block
    int emptyRow;   // a row outside it
  };
  // "Middle" with a capital is not recognised and leaves the text at the top, as no value does.
  for (const auto& c : {Case{std::nullopt, 6, kHeight - 6}, Case{"bottom", kHeight - 6, 6},
                        Case{"middle", kHeight / 2, 6}, Case{"Middle", 6, kHeight / 2}}) {
    auto m = model(block("#ff0000"), c.valign);
    const QImage shot = draw(*m);
    ASSERT_FALSE(shot.isNull());
    // The number of picture pixels to one window point, which is above 1 on a scaled screen.
    const double s = shot.width() / double(kWidth);
    EXPECT_TRUE(near(shot.pixelColor(int(10 * s), int(c.expectRow * s)), Qt::red)) << c.valign.value_or("none");
    EXPECT_TRUE(near(shot.pixelColor(int(10 * s), int(c.emptyRow * s)), Qt::black)) << c.valign.value_or("none");
  }
}

TEST_F(HtmlTextView, PaddingInsetsTheTextInDesignPixels) {
  // The padding is a share of the design width: 0.05 of 1920 is 96.
  auto m = model(block("#ff0000"), std::nullopt, 0.05);  // 96 design pixels, 24 on screen
  const QImage shot = draw(*m);
  const double s = shot.width() / double(kWidth);
  // Both points lie in row 30, which the text covers from 24 on, so only the column decides: 12 is
  // inside the padding, 30 is past it.
  EXPECT_TRUE(near(shot.pixelColor(int(12 * s), int(30 * s)), Qt::black));
  EXPECT_TRUE(near(shot.pixelColor(int(30 * s), int(30 * s)), Qt::red));
}

// The text's pictures come from the content's folder only: one named there by a relative name or
// by its whole address is drawn, in the painted text and in an input's field; one outside the
// folder (by its address or through "..") is not read, and one on the network is not asked for
// at a listener of the test's own.
TEST_F(HtmlTextView, PicturesComeFromTheContentsFolderOnly) {
  testing::TempDir where;
  const std::filesystem::path media = where.path() / "media";
  const std::filesystem::path outside = where.path() / "outside";
  std::filesystem::create_directories(media);
  std::filesystem::create_directories(outside);
  QImage picture(100, 100, QImage::Format_RGB32);
  picture.fill(Qt::green);
  picture.save(QString::fromStdString((media / "inside.png").string()));
  picture.fill(Qt::red);
  picture.save(QString::fromStdString((outside / "outside.png").string()));
  // Notes whether anybody asks it for the picture, and is read once after all the cases.
  testing::PictureListener listener;
  struct Case {
    const char* name;
    std::string source;
    bool drawn;  // green at the picture's place; else neither green nor red
  };
  const std::vector<Case> cases{
      {"a relative name in the folder", "inside.png", true},
      {"a file of the folder",
       QUrl::fromLocalFile(QString::fromStdString((media / "inside.png").string())).toString().toStdString(), true},
      {"a file outside it",
       QUrl::fromLocalFile(QString::fromStdString((outside / "outside.png").string())).toString().toStdString(), false},
      {"out of it through ..", "../outside/outside.png", false},
      {"an address on the network", listener.pictureAddress().toStdString(), false},
  };
  for (bool input : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(input ? "input, " : "painted, ") + c.name);
      auto content = testing::element("h", ComponentType::htmltext);
      content->params->position = {"relative", 0, 0, 0, 1, 1};
      content->params->isinput = input;
      content->data->setText("<img src=\"" + c.source + "\" width=\"400\" height=\"400\">");
      // The last argument is the content's folder, from which pictures may be read.
      models_.push_back(
          std::make_shared<HTMLTextViewModel>(content, testing::refOf(*content), *control_, 1920, 1080, media));
      draw(*models_.back());
      // The picture, 400 design pixels, is 100 on screen; a picture of the network would come late.
      QColor at;
      // A picture that should appear ends the wait as soon as it is green, within 10 s. For the
      // others the condition is never true, so the full second passes and gives a wrongly loaded
      // picture time to show up.
      testing::spinUntil(
          [&] {
            const QImage shot = grab();
            const double s = shot.width() / double(kWidth);
            // The middle of the picture, which covers 100 by 100 points from the top left corner.
            at = shot.pixelColor(int(50 * s), int(50 * s));
            return c.drawn && near(at, Qt::green);
          },
          c.drawn ? 10000 : 1000);
      if (c.drawn) {
        EXPECT_TRUE(near(at, Qt::green)) << at.name().toStdString();
      } else {
        // Green would be the allowed picture and red the one outside the folder.
        EXPECT_FALSE(near(at, Qt::green) || near(at, Qt::red)) << at.name().toStdString();
      }
    }
  }
  EXPECT_FALSE(listener.asked()) << "a picture on the network was asked for";
}

TEST_F(HtmlTextView, TemplateDataIsAppliedAndFollowed) {
  control_->setState({{"colour", "#00ff00"}});
  auto m = model("<span style=\"font-size: 5rem; color: {{colour}}; background-color: {{colour}}\">MMMM</span>");
  QImage shot = draw(*m);
  const double s = shot.width() / double(kWidth);
  EXPECT_TRUE(near(shot.pixelColor(int(10 * s), int(6 * s)), Qt::green));
  control_->setState({{"colour", "#0000ff"}});
  // Has the model apply the template to the new state. The view is not built again: grab() reads
  // the same item, so the change must have reached it by itself.
  m->updateButtonState();
  shot = grab();
  EXPECT_TRUE(near(shot.pixelColor(int(10 * s), int(6 * s)), Qt::blue));
}

TEST_F(HtmlTextView, TheDefaultTextIsGreyAndLarge) {
  // 2.5 rem of Arial: 48 design pixels, so capitals reach well below row 5 of the screen.
  auto m = model("<b>███████</b>");
  const QImage shot = draw(*m);
  int grey = 0;
  // Only the top quarter and the left half are searched, where a text without alignment starts.
  for (int y = 0; y < shot.height() / 4; ++y)
    for (int x = 0; x < shot.width() / 2; ++x)
      if (near(shot.pixelColor(x, y), QColor(0xDD, 0xDD, 0xDD))) ++grey;
  EXPECT_GT(grey, 50);
}

TEST_F(HtmlTextView, AnInputShowsTheTextInAnEditableField) {
  // The model asks for the bottom, so the last check also shows that an input's field does not
  // follow the vertical alignment.
  auto m = model(block("#ff0000"), "bottom", 0, true);
  const QImage shot = draw(*m);
  const double s = shot.width() / double(kWidth);
  // Both items exist in either mode. Only their visibility tells which one is in use.
  auto* field = item_->findChild<QQuickItem*>("htmlInput");
  auto* label = item_->findChild<QQuickItem*>("htmlText");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(field->isVisible());
  EXPECT_FALSE(label->isVisible());
  EXPECT_TRUE(near(shot.pixelColor(int(10 * s), int(6 * s)), Qt::red));  // the field starts at the top
}

// The box around every pixel of a colour, in window points.
QRect ink(const QImage& shot, QColor colour) {
  // Pixels are turned back into window points, so boxes from screens of different scale can be
  // compared.
  const double s = shot.width() / double(kWidth);
  QRect box;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (std::abs(shot.pixelColor(x, y).red() - colour.red()) < 60 &&
          std::abs(shot.pixelColor(x, y).green() - colour.green()) < 60 &&
          std::abs(shot.pixelColor(x, y).blue() - colour.blue()) < 60)
        box |= QRect(int(x / s), int(y / s), 1, 1);
  // The box is empty if no pixel had the colour. The limit of 60 per channel is wider than in
  // near(), so more of a thin stroke's blended pixels count.
  return box;
}

TEST_F(HtmlTextView, LetterAndWordSpacingAndLineHeightMoveTheText) {
  const std::string red = "font-size: 5rem; color: #ff0000;";
  struct Case {
    const char* name;
    std::string plain, changed;
    bool wider, lower;
  };
  // On screen, 3rem of letter spacing adds about 14 points to each of the two gaps in "III", and
  // 5rem of word spacing adds 24 to the one space. At 250% the 96 pixel lines become 240 high, 60
  // on screen. Each moves the far edge by more than the 15 points checked below.
  const Case cases[] = {
      {"letter spacing", "<span style=\"" + red + "\">III</span>",
       "<span style=\"" + red + " letter-spacing: 3.0rem;\">III</span>", true, false},
      {"word spacing", "<span style=\"" + red + "\">I I</span>",
       "<span style=\"" + red + " word-spacing: 5.0rem;\">I I</span>", true, false},
      {"line height", "<p><span style=\"" + red + "\">I<br>I</span></p>",
       "<p style=\"line-height: 250%;\"><span style=\"" + red + "\">I<br>I</span></p>", false, true},
  };
  for (const Case& c : cases) {
    auto plain = model(c.plain);
    const QRect before = ink(draw(*plain), Qt::red);
    auto changed = model(c.changed);
    const QRect after = ink(draw(*changed), Qt::red);
    ASSERT_FALSE(before.isEmpty()) << c.name;
    ASSERT_FALSE(after.isEmpty()) << c.name;
    if (c.wider) {
      EXPECT_GT(after.right(), before.right() + 15) << c.name;
    }
    if (c.lower) {
      EXPECT_GT(after.bottom(), before.bottom() + 15) << c.name;
    }
    // Spacing must leave the top where it was, within 2 points. A taller line may also push its
    // own first line down, so that case is allowed 40.
    EXPECT_NEAR(after.top(), before.top(), c.lower ? 40 : 2) << c.name;
  }
}

TEST_F(HtmlTextView, TheMeasuredHeightPlacesTheTextAtTheBottom) {
  auto m = model("<span style=\"font-size: 5rem; color: #ff0000\">I<br>I<br>I</span>", "bottom");
  const QRect box = ink(draw(*m), Qt::red);
  auto* canvas = item_->findChild<QQuickItem*>("htmlText");
  ASSERT_NE(canvas, nullptr);
  // The height is in design pixels, so it is compared with 3 * 96 = 288 and not with the 72 points
  // on screen.
  EXPECT_GT(canvas->property("textHeight").toDouble(), 3 * 96);  // three lines of 96 design pixels
  // The text must start lower than four lines of 24 points above the bottom, that is below row
  // 174. A height measured too large would push it above that row.
  EXPECT_GT(box.top(), kHeight - 4 * 96 / 4);
  EXPECT_GT(box.bottom(), kHeight - 15);
}

TEST_F(HtmlTextView, BrokenMarkupIsDrawnAndAnUnimportableTextShownAsWritten) {
  // The elements are never properly closed, and the text is far longer than the window.
  std::string big;
  while (big.size() < 100 * 1024) big += "<p style=\"color: #ff0000\">Lorem <b>ipsum <i>dolor </p>";
  auto m = model(big);
  EXPECT_GT(ink(draw(*m), Qt::red).height(), kHeight / 2);

  std::string deep;
  // The same nesting that the import refuses, so the view gets the text as written.
  for (int i = 0; i < 20000; ++i) deep += "<b>x";
  m = model(deep);
  // The wrapper and the tags as plain text: small, black (the default) on the white ground.
  const QImage raw = draw(*m, Qt::white);
  const double s = raw.width() / double(kWidth);
  // Counts dark pixels in the top six rows of points, where the first line of the small text lies.
  int dark = 0;
  for (int y = 0; y < int(6 * s); ++y)
    for (int x = 0; x < raw.width(); ++x) dark += qGray(raw.pixel(x, y)) < 160 ? 1 : 0;
  EXPECT_GT(dark, 100);
}

TEST_F(HtmlTextView, NothingIsDrawnBeforeThereIsAText) {
  testing::LogLines log;
  auto m = model("");
  const QImage shot = draw(*m);
  EXPECT_TRUE(ink(shot, QColor(0xDD, 0xDD, 0xDD)).isEmpty());
  // At least once, since the number of times the view is painted is not fixed.
  EXPECT_GE(log.count("hmtl text not created yet"), 1);
}

}  // namespace
}  // namespace oblanto
