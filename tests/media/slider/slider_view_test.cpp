/*
 * Renders the slider's QML view around a real view model and compares pixels on either side of the
 * expected fill edge. Drags go through the X server as pointer events from a separate process, so
 * the tests run the event loop until the model has followed, then grab a second picture.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QQuickWindow>

#include "media/slider/slider_component_view_model.h"
#include "support/component_fixture.h"
#include "support/event_loop_wait.h"
#include "support/qml_view_shot.h"

namespace oblanto {
namespace {

// The slider views on a private X server, dragged by xdotool.
class SliderView : public testing::ComponentFixture {
 protected:
  std::shared_ptr<SliderComponentViewModel> slider(SliderDirection direction) {
    auto c = testing::element("dimmer", ComponentType::slider);
    c->data->direction = direction;
    c->data->setColor("FF0000");
    c->data->setInputMin(0);
    c->data->setInputMax(100);
    models_.push_back(make<SliderComponentViewModel>(c));
    return models_.back();
  }
  QImage show(SliderComponentViewModel& m, QSize size) {
    // The view gets a bare pointer; models_ keeps the model alive.
    return view_.show("qml/media/slider/SliderComponentView.qml", {{"model", QVariant::fromValue<QObject*>(&m)}}, size,
                      Qt::white);
  }
  // A failed ASSERT leaves only this helper, so the rest of a drag still runs.
  void xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  void drag(QPoint from, QPoint to) {
    const QString window = QString::number(view_.item()->window()->winId());
    xdotool({"mousemove", "--window", window, QString::number(from.x()), QString::number(from.y())});
    xdotool({"mousedown", "1"});
    for (int step = 1; step <= 5; ++step) {
      const QPoint at = from + (to - from) * step / 5;
      xdotool({"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y())});
      // The condition never holds, so this runs the event loop for its full time and lets the view
      // take in each move before the next.
      testing::spinUntil([] { return false; }, 30);
    }
    xdotool({"mouseup", "1"});
  }
  static bool red(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

  // Declared before view_ and so destroyed after it: the QML never outlives the model it is bound
  // to.
  std::vector<std::shared_ptr<SliderComponentViewModel>> models_;
  testing::QmlViewShot view_;
};

TEST_F(SliderView, AVerticalBarFillsFromTheBottomAndFollowsADragUp) {
  auto m = slider(SliderDirection::vertical);
  m->setValue(0.3);
  const QImage shot = show(*m, QSize(100, 400));
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(red(shot.pixel(5, 395)));
  // 0.3 of 400 fills 120 pixels, so the edge lies at y = 280, between the samples at 285 and 275.
  EXPECT_TRUE(red(shot.pixel(5, 285)));
  EXPECT_FALSE(red(shot.pixel(5, 275)));
  // Moved up by a quarter of the bar from wherever the touch began: 0.3 + 0.25.
  drag(QPoint(50, 100), QPoint(50, 0));
  ASSERT_TRUE(testing::spinUntil([&] { return std::abs(m->value() - 0.55) < 0.01; }, 10000)) << m->value();
  const QImage after = view_.grab();
  // 0.55 of 400 is 220 pixels, which moves the edge up to y = 180.
  EXPECT_TRUE(red(after.pixel(5, 185)));
  EXPECT_FALSE(red(after.pixel(5, 175)));
  EXPECT_EQ(m->displayText(), "55%");
}

TEST_F(SliderView, AHorizontalBarFillsFromTheLeftAndStopsAtItsEnd) {
  auto m = slider(SliderDirection::horizontal);
  m->setValue(0.25);
  const QImage shot = show(*m, QSize(400, 100));
  EXPECT_TRUE(red(shot.pixel(95, 5)));
  EXPECT_FALSE(red(shot.pixel(105, 5)));
  drag(QPoint(100, 50), QPoint(399, 50));
  // The drag covers 299 of 400 pixels, so the value ends near 0.9975. The fourth of its five steps
  // gives only about 0.85, so passing 0.97 shows that the last one arrived.
  ASSERT_TRUE(testing::spinUntil([&] { return m->value() > 0.97; }, 10000)) << m->value();
  EXPECT_TRUE(red(view_.grab().pixel(395, 5)));
}

}  // namespace
}  // namespace oblanto
