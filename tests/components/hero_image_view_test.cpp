/*
 * Draws HeroImage.qml and judges it by single pixels and by the properties of its blur item. The
 * pictures are painted by the tests themselves, so each expected colour can be worked out by hand.
 * One test skips the window and reads the blur radius from a bare component; the others go through
 * QmlViewShot.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <cmath>
#include <memory>

#include "support/qml_view_shot.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

constexpr const char* kHero = "qml/components/HeroImage.qml";

// Compares channel by channel and ignores alpha; the tolerance leaves room for rounding in the
// blending steps.
bool closeTo(QColor a, QColor b, int tolerance = 12) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string text(QColor c) {
  return std::to_string(c.red()) + " " + std::to_string(c.green()) + " " + std::to_string(c.blue());
}

// Hero pictures under a private X server, drawn by the scene graph with its shader effects.
class HeroImageView : public ::testing::Test {
 protected:
  // Paints on black, saves into the test's own folder and returns a file URL as the QML property
  // takes it.
  QString picture(const char* name, const std::function<void(QPainter&)>& draw, QSize size = {400, 200}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    draw(p);
    // The painter must let go of the image before it is saved.
    p.end();
    const QString path = QString::fromStdString((dir_.path() / name).string());
    img.save(path);
    return QUrl::fromLocalFile(path).toString();
  }
  testing::TempDir dir_;
};

TEST_F(HeroImageView, DarkAndLightVeilsOverTheBoostedPicture) {
  const QString red = picture("red.png", [](QPainter& p) { p.fillRect(0, 0, 400, 200, Qt::red); });
  struct Case {
    const char* style;
    // Light: 229 * 0.8 + 51 = 234 (0xEA) for red, and 51 (0x33) for the channels that were 0.
    // Dark: 229 * 0.75 = 172, the others stay 0.
    QColor colour;
  };
  // Red darkened by a tenth (229), then 20 % white over it, or 25 % black.
  for (const Case& c : {Case{"light", QColor(0xEA, 0x33, 0x33)}, Case{"dark", QColor(172, 0, 0)}}) {
    testing::QmlViewShot view;
    const QImage shot = view.show(kHero, {{"url", red}, {"style", c.style}}, QSize(400, 200), Qt::blue);
    ASSERT_FALSE(shot.isNull());
    // The middle and two points near opposite corners, so a veil that misses the edges fails.
    for (const QPoint at : {QPoint(200, 100), QPoint(10, 10), QPoint(390, 190)})
      EXPECT_TRUE(closeTo(shot.pixelColor(at), c.colour)) << c.style << " " << text(shot.pixelColor(at));
  }
}

// 8 % of 1920 is 153.6 and of 400 is 32. 2250 reaches 180 exactly, and 3840 would give 307.2 but
// is held at 180.
TEST_F(HeroImageView, TheBlurIsEightPercentOfTheWidthAtMost180) {
  struct Case {
    double width, radius;
  };
  QQmlEngine engine;
  QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/") + kHero));
  for (const Case c : {Case{1920, 153.6}, Case{400, 32}, Case{2250, 180}, Case{3840, 180}}) {
    std::unique_ptr<QObject> hero(component.create());
    // create() returns null when the QML doesn't load; the error text then names the reason.
    ASSERT_NE(hero, nullptr) << component.errorString().toStdString();
    hero->setProperty("width", c.width);
    hero->setProperty("height", 100);
    auto* blur = hero->findChild<QObject*>("heroBlur");
    ASSERT_NE(blur, nullptr);
    EXPECT_NEAR(blur->property("radius").toDouble(), c.radius, 1e-9) << c.width;
  }

  // White on the left, black on the right: the edge in the middle spreads over the blur, the far
  // sides keep their colour.
  const QString halves = picture("halves.png", [](QPainter& p) { p.fillRect(0, 0, 200, 200, Qt::white); });
  testing::QmlViewShot view;
  const QImage shot = view.show(kHero, {{"url", halves}, {"style", "dark"}}, QSize(400, 200), Qt::blue);
  // At a width of 400 the radius is 32. The points at 190 and 210 lie 10 pixels from the edge and
  // must be mixed; 5 and 395 are 195 pixels away and must not be.
  const int white = qGray(shot.pixel(5, 100)), black = qGray(shot.pixel(395, 100));
  const int nearEdgeLeft = qGray(shot.pixel(190, 100)), nearEdgeRight = qGray(shot.pixel(210, 100));
  // The dark veil alone brings white down to about 191, so the limit is well below 255.
  EXPECT_GT(white, 150);
  EXPECT_LT(black, 20);
  EXPECT_LT(nearEdgeLeft, white - 20) << "no blur";
  EXPECT_GT(nearEdgeRight, black + 20) << "no blur";
}

TEST_F(HeroImageView, AMissingPictureShowsTheTranslucentPane) {
  const QString missing = QUrl::fromLocalFile(QString::fromStdString((dir_.path() / "gone.png").string())).toString();
  // Without a backdrop a light veil of 30 % white over what lies below.
  testing::QmlViewShot plain;
  QImage shot = plain.show(kHero, {{"url", missing}}, QSize(400, 200), Qt::black);
  // 30 % of 255 is 76.5, rounded to 77 in each channel.
  EXPECT_TRUE(closeTo(shot.pixelColor(200, 100), QColor(77, 77, 77))) << text(shot.pixelColor(200, 100));
  auto* blur = plain.item()->findChild<QQuickItem*>("heroBlur");
  ASSERT_NE(blur, nullptr);
  EXPECT_FALSE(blur->isVisible());
  EXPECT_FALSE(plain.item()->property("ready").toBool());

  // Over a backdrop: the backdrop's red, blurred, under the light veil.
  QQmlEngine engine;
  QQmlComponent red(&engine);
  red.setData("import QtQuick\nRectangle { width: 400; height: 200; color: \"red\" }", QUrl());
  // Declared before the view, so it is destroyed after the item that refers to it.
  std::unique_ptr<QQuickItem> backdrop(qobject_cast<QQuickItem*>(red.create()));
  ASSERT_NE(backdrop, nullptr);
  testing::QmlViewShot over;
  // This first picture isn't used; the call creates the item whose parent the backdrop needs.
  over.show(kHero, {{"url", missing}}, QSize(400, 200), Qt::black);
  backdrop->setParentItem(over.item()->parentItem());
  // Backdrop and hero are siblings, and the lower z puts the backdrop underneath.
  backdrop->setZ(-1);
  over.item()->setProperty("backdrop", QVariant::fromValue<QObject*>(backdrop.get()));
  shot = over.grab();
  // Red stays at 255 under the white veil; green and blue rise from 0 to 77 (0x4D).
  EXPECT_TRUE(closeTo(shot.pixelColor(200, 100), QColor(0xFF, 0x4D, 0x4D))) << text(shot.pixelColor(200, 100));
}

}  // namespace
}  // namespace oblanto
