/*
 * Tests the view model that turns a QR component's template text, colour and correction level into
 * an image of the requested size. Player state is put into the template first, the resulting text
 * is encoded, and the modules are painted on a transparent ground. Pixels are compared after
 * conversion to plain ARGB, so that the colour channels are not scaled by alpha.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "support/component_fixture.h"
#include "support/log_lines.h"
#include "widgets/qr/qr_code_view_model.h"

namespace oblanto {
namespace {

class QRCodeModel : public testing::ComponentFixture {
 protected:
  // Arguments left out stay unset on the component, which is how the default colour and level are
  // reached.
  std::shared_ptr<QRCodeViewModel> model(std::optional<std::string> text, std::optional<std::string> color = {},
                                         std::optional<std::string> level = {}) {
    auto c = testing::element("qr", ComponentType::qrcode);
    c->data->setText(std::move(text));
    c->data->setColor(std::move(color));
    c->data->setCorrectLevel(std::move(level));
    return make<QRCodeViewModel>(c);
  }
};

// The ampersand from the state must arrive as it is, since HTML escaping would change the encoded
// address. A template that cannot be parsed is used as written instead of giving an empty text.
TEST_F(QRCodeModel, DefaultsAndTemplateWithoutEscaping) {
  control_->setState({{"serial", "A&B"}});
  auto m = model("https://example.com/p?s={{serial}}&n=1");
  EXPECT_EQ(m->text(), "https://example.com/p?s=A&B&n=1");
  EXPECT_EQ(m->correctionLevel(), "M");
  EXPECT_EQ(m->color(), "000000");
  EXPECT_EQ(model(std::nullopt)->text(), "");
  EXPECT_EQ(model("broken {{x")->text(), "broken {{x");
  EXPECT_FALSE(model(std::nullopt)->generateQRCode(QSize(50, 50)).isNull());  // the empty text has a code
}

// Eight digits start with alpha, so 80 gives 128, and three digits are a short form. The
// five-digit value still yields a colour, with alpha 1, and for it just the alpha is compared.
TEST_F(QRCodeModel, ModulesInTheColourWithItsAlphaOnTransparent) {
  struct Case {
    std::optional<std::string> color;
    QColor ink;
  };
  for (const auto& c : {Case{std::nullopt, QColor(0, 0, 0, 255)}, Case{"#80FF0000", QColor(255, 0, 0, 128)},
                        Case{"0F0", QColor(0, 255, 0, 255)}, Case{"12345", QColor(1, 1, 0, 1)}}) {
    auto m = model("hello", c.color);
    // "hello" fits the smallest symbol, 21 modules plus the margin of one on each side: 23 modules
    // at 230 pixels are 10 pixels each. Pixel 2 is therefore in the margin and pixel 15 in the
    // first module of the finder.
    const QImage img = m->generateQRCode(QSize(230, 230)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(img.size(), QSize(230, 230));
    EXPECT_EQ(img.pixelColor(2, 2).alpha(), 0) << c.color.value_or("-");  // quiet zone
    const QColor module = img.pixelColor(15, 15);                         // inside the top-left finder's outer ring
    EXPECT_EQ(module.alpha(), c.ink.alpha()) << c.color.value_or("-");
    if (c.ink.alpha() >= 128) {  // fainter colours lose their hue to premultiplication
      EXPECT_NEAR(module.red(), c.ink.red(), 1);
      EXPECT_NEAR(module.green(), c.ink.green(), 1);
      EXPECT_NEAR(module.blue(), c.ink.blue(), 1);
    }
  }
}

// Each axis is scaled by itself: 23 modules become about 13 pixels wide and 6.5 high, so the
// seven-module finder edge measures about 91 across and 46 down. The tolerance of 3 covers
// rounding to whole pixels.
TEST_F(QRCodeModel, StretchedToAFrameThatIsNotSquare) {
  auto m = model("hello");
  const QImage img = m->generateQRCode(QSize(300, 150)).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(img.size(), QSize(300, 150));
  // The top-left finder's top row: its dark run is twice as long across as its left column is down.
  auto dark = [&](int x, int y) { return img.pixelColor(x, y).alpha() > 0; };
  // Starting at the image's size marks "nothing found": if no pixel is dark, the assertion below
  // stops the test before the run counting starts.
  int x0 = 300, y0 = 150;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 300; ++x)
      if (dark(x, y)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
      }
  ASSERT_LT(x0, 300);
  // The runs are measured one pixel inside the corner and end at the light separator around the
  // finder.
  int across = 0, down = 0;
  while (dark(x0 + across, y0 + 1)) ++across;
  while (dark(x0 + 1, y0 + down)) ++down;
  EXPECT_NEAR(across, 2 * down, 3);
}

// The same failing text is asked for three times, once at another size, and must be logged once.
// After the state changes, updateButtonState is called before the new text is expected, and then a
// code appears again.
TEST_F(QRCodeModel, NonAsciiGivesNoCodeWithOneWarningUntilTheTextFits) {
  testing::LogLines log;
  control_->setState({{"name", "gr\xC3\xBCn"}});
  auto m = model("{{name}}");
  EXPECT_TRUE(m->generateQRCode(QSize(100, 100)).isNull());
  EXPECT_TRUE(m->generateQRCode(QSize(100, 100)).isNull());
  EXPECT_TRUE(m->generateQRCode(QSize(120, 120)).isNull());
  EXPECT_EQ(log.count("not ASCII"), 1);
  control_->setState({{"name", "gruen"}});
  m->updateButtonState();
  EXPECT_EQ(m->text(), "gruen");
  EXPECT_FALSE(m->generateQRCode(QSize(100, 100)).isNull());
}

// The cast gives null both for an object of another class and for no object at all, so either
// fails the check.
TEST_F(QRCodeModel, TheFactoryMakesItForTheKind) {
  auto c = testing::element("qr", ComponentType::qrcode);
  c->data->setText("x");
  ContentRef ref = testing::refOf(*c);
  auto made = factory_.make(c, ref, *control_, nullptr);
  EXPECT_NE(dynamic_cast<QRCodeViewModel*>(made.get()), nullptr);
}

}  // namespace
}  // namespace oblanto
