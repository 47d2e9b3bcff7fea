// The touch handlers of a draggable component in a real window: two fingers sent with
// QTest::touchEvent pinch and twist it, a double click fills the area with it, a drag moves it,
// also when all its motion comes as one move.

#include <gtest/gtest.h>

#include <QPointingDevice>
#include <QTest>

#include <cmath>
#include <functional>
#include <tuple>
#include <utility>

#include "base/settings/settings.h"
#include "support/component_fixture.h"
#include "support/qml_view_shot.h"

namespace oblanto {
namespace {

class DraggableView : public testing::ComponentFixture {
 protected:
  std::shared_ptr<ComponentViewModel> placed() {
    auto c = testing::element("picture", ComponentType::shape);
    c->params->draggable = true;
    c->params->position.x = 0.25f;
    c->params->position.y = 0.25f;
    c->params->position.width = 0.5f;
    c->params->position.height = 0.5f;
    auto m = make(c);
    PositionState p;
    p.x = p.y = 0.25;
    p.width = p.height = 0.5;
    m->setPositionState(p);
    models_.push_back(m);
    return m;
  }
  void show(ComponentViewModel& m) {
    view_.show("qml/components/DraggableHandlers.qml",
               {{"component", QVariant::fromValue<QObject*>(&m)}, {"areaWidth", 400}, {"areaHeight", 400}},
               QSize(400, 400), Qt::black);
    ASSERT_NE(view_.item(), nullptr);
  }
  QWindow* window() { return view_.item()->window(); }
  // Two fingers along their paths (t from 0 to 1), in twenty steps.
  void twoFingers(const std::function<std::pair<QPointF, QPointF>(double)>& path) {
    static QPointingDevice* device = QTest::createTouchDevice();
    auto [a, b] = path(0);
    QTest::touchEvent(window(), device).press(0, a.toPoint()).press(1, b.toPoint());
    for (int i = 1; i <= 20; ++i) {
      std::tie(a, b) = path(i / 20.0);
      QTest::touchEvent(window(), device).move(0, a.toPoint()).move(1, b.toPoint());
      QTest::qWait(20);
    }
    QTest::touchEvent(window(), device).release(0, a.toPoint()).release(1, b.toPoint());
    QTest::qWait(50);
  }

  std::vector<std::shared_ptr<ComponentViewModel>> models_;  // outlive the views
  testing::QmlViewShot view_;
};

TEST_F(DraggableView, PinchZoomsAndTwistTurns) {
  auto m = placed();
  show(*m);
  // Apart from 100 to 200 points.
  twoFingers([](double t) {
    const double half = 50 + 50 * t;
    return std::pair{QPointF(200 - half, 200), QPointF(200 + half, 200)};
  });
  EXPECT_GT(m->positionState().zoom, 1.3) << "fingers twice as far apart (less what passes before it starts)";
  EXPECT_LE(m->positionState().zoom, 2.0);
  const double zoom = m->positionState().zoom;
  // A quarter turn at one distance.
  twoFingers([](double t) {
    const double angle = M_PI / 2 * t;
    const QPointF arm(100 * std::cos(angle), 100 * std::sin(angle));
    return std::pair{QPointF(200, 200) - arm, QPointF(200, 200) + arm};
  });
  EXPECT_GT(std::abs(m->positionState().rotation), 1.0) << "most of a quarter turn";
  EXPECT_LT(std::abs(m->positionState().rotation), M_PI / 2 + 0.1);
  EXPECT_NEAR(m->positionState().zoom, zoom, 0.1 * zoom) << "the twist kept the distance";
}

TEST_F(DraggableView, DoubleClickFillsAndDragMoves) {
  auto m = placed();
  show(*m);
  QTest::mouseDClick(window(), Qt::LeftButton, {}, QPoint(200, 200));
  QTest::qWait(50);
  EXPECT_DOUBLE_EQ(m->positionState().width, 1.0);
  EXPECT_DOUBLE_EQ(m->positionState().height, 1.0);
  EXPECT_DOUBLE_EQ(m->positionState().x, 0.0);
  QTest::qWait(600);  // no double click with the next press
  // Synthetic events have synthetic times: their speed says nothing, so no momentum.
  settings::dragFactor.set(0);
  QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(100, 200));
  for (int x = 110; x <= 200; x += 10) {
    QTest::mouseMove(window(), QPoint(x, 200));
    QTest::qWait(20);
  }
  QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(200, 200));
  QTest::qWait(50);
  EXPECT_NEAR(m->positionState().x, 0.25, 0.05) << "100 of 400 points to the right";
  EXPECT_NEAR(m->positionState().y, 0.0, 0.02);
}

// A busy window gets the queued moves of a whole drag as one: that move starts the drag and is its
// last before the release, and the component still ends where it was dropped.
TEST_F(DraggableView, ADragThatComesAsOneMoveMovesIt) {
  auto m = placed();
  show(*m);
  settings::dragFactor.set(0);
  QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(200, 200));
  QTest::mouseMove(window(), QPoint(200, 100));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_NEAR(m->positionState().y, 0.0, 0.02) << "100 of 400 points up";
  EXPECT_NEAR(m->positionState().x, 0.25, 0.02);
}

}  // namespace
}  // namespace oblanto
