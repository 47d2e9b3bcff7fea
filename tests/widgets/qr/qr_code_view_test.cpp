/*
 * Tests the QR code from template text to screen: the QML view is painted, its screenshot saved,
 * and the zbarimg program reads it back. Comparing the decoded text proves that a scanner can read
 * the picture, which pixel checks alone would not. The program has to be installed, otherwise the
 * decoding tests fail.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include "support/component_fixture.h"
#include "support/qml_view_shot.h"
#include "widgets/qr/qr_code_view_model.h"

namespace oblanto {
namespace {

// The QR code view drawn on white under a private X server; zbarimg reads the screenshot.
class QRCodeView : public testing::ComponentFixture {
 protected:
  std::shared_ptr<QRCodeViewModel> model(const std::string& text) {
    auto c = testing::element("qr", ComponentType::qrcode);
    c->data->setText(text);
    models_.push_back(make<QRCodeViewModel>(c));
    return models_.back();
  }

  // Hands the view a bare pointer, so the model must stay alive as long as the view; model()
  // stores it in models_ for that.
  QImage draw(QRCodeViewModel& m, QSize size) {
    return view_.show("qml/widgets/qr/QRCodeComponentView.qml", {{"model", QVariant::fromValue<QObject*>(&m)}}, size,
                      Qt::white);
  }
  // Takes a new picture of the view already shown, without loading it again, so a change in the
  // model has to reach the screen by itself.
  QImage grab() { return view_.grab(); }
  // What zbarimg reads in the picture, without its type prefix; empty when it finds no code.
  std::string decode(const QImage& shot) {
    // Each call writes the same file name, so a later shot replaces the earlier one.
    const QString file = QString::fromStdString((dir_.path() / "shot.png").string());
    EXPECT_TRUE(shot.save(file));
    QProcess zbar;
    zbar.start("zbarimg", {"-q", "--raw", file});
    // Also reached when the program cannot be started; the returned words match no expected text,
    // so the failed comparison shows the cause.
    if (!zbar.waitForFinished(30000)) return "(zbarimg did not finish)";
    // Trimming removes the line end after the decoded text, and would also hide blanks at either
    // end of the text itself.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed().toStdString();
  }

  // Destroyed after view_, which is declared later.
  std::vector<std::shared_ptr<QRCodeViewModel>> models_;  // outlive the views
  testing::QmlViewShot view_;
};

TEST_F(QRCodeView, TheDrawnCodeReadsAsTheTemplatesText) {
  control_->setState({{"serial", "SN-1&2"}});
  auto m = model("https://example.com/player?serial={{serial}}&lang=de");
  const QImage shot = draw(*m, QSize(300, 300));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(decode(shot), "https://example.com/player?serial=SN-1&2&lang=de");

  // The view is not shown again here: the second decoding passes only if the model's update
  // repaints the existing item.
  control_->setState({{"serial", "SN-3"}});
  m->updateButtonState();
  EXPECT_EQ(decode(grab()), "https://example.com/player?serial=SN-3&lang=de");
}

// A module's edge must fall hard from black to white even when the frame stretches the code to
// twice its height in width, and the result must still be readable.
TEST_F(QRCodeView, ModulesAreSharpAndStretchedToTheFrame) {
  auto m = model("hello");
  const QImage shot = draw(*m, QSize(400, 200));
  ASSERT_FALSE(shot.isNull());
  // The screenshot may have more pixels than the 400 asked for when the display is scaled; the
  // tolerance below grows by the same factor.
  const double s = shot.width() / 400.0;
  auto dark = [&](int x, int y) { return qGray(shot.pixel(x, y)) < 128; };
  int x0 = shot.width(), y0 = shot.height(), grey = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const int g = qGray(shot.pixel(x, y));
      // Counts tones that are neither nearly black nor nearly white, as smoothing between modules
      // would produce.
      if (g > 20 && g < 235) ++grey;
      if (g < 128) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
      }
    }
  EXPECT_EQ(grey, 0);  // no smoothed edges
  ASSERT_LT(x0, shot.width());
  int across = 0, down = 0;
  while (dark(x0 + across, y0 + 1)) ++across;
  while (dark(x0 + 1, y0 + down)) ++down;
  EXPECT_NEAR(across, 2 * down, 3 * s);
  EXPECT_EQ(decode(shot), "hello");
}

// White pixels alone could also mean a code painted in white, so the item's hasCode is checked
// too. The screenshot itself must exist, as the view still loads without a code.
TEST_F(QRCodeView, ATextThatCannotBeEncodedShowsNothing) {
  auto m = model("gr\xC3\xBCn");
  const QImage shot = draw(*m, QSize(200, 200));
  ASSERT_FALSE(shot.isNull());
  for (int y = 0; y < shot.height(); y += 5)
    for (int x = 0; x < shot.width(); x += 5) ASSERT_EQ(shot.pixel(x, y), qRgb(255, 255, 255));
  EXPECT_FALSE(view_.item()->property("hasCode").toBool());
}

}  // namespace
}  // namespace oblanto
