/*
 * Checks the line component twice: the values its view model derives from the handed-over drawing,
 * and the pixels its QML view paints from them. The fixture builds a model from an optional JSON
 * drawing, shows it in a 300 x 200 window and samples single pixels of the screenshot. Models are
 * kept in the fixture because the view works on a plain pointer to them.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "support/component_fixture.h"
#include "support/qml_view_shot.h"
#include "widgets/line/line_view_model.h"

namespace oblanto {
namespace {

using nlohmann::json;

// Each drawing mode painted at 300 x 200 on white under a private X server.
class LineView : public testing::ComponentFixture {
 protected:
  // Without a drawing the component gets no hand-over data at all, which is a different case from
  // an empty drawing. configuredWidth is the component's own width as a fraction of the layout,
  // and it takes part in the stroke width.
  std::shared_ptr<LineViewModel> model(std::optional<json> drawing, float configuredWidth = 1) {
    auto c = testing::element("line", ComponentType::line);
    c->params->position.width = configuredWidth;
    if (drawing) {
      c->setFlingoData(FlingoData{});
      c->editFlingoData()->type = ComponentType::line;
      c->editFlingoData()->dictionaryData = std::move(drawing);
    }
    models_.push_back(make<LineViewModel>(c));
    return models_.back();
  }
  QImage draw(LineViewModel& m) {
    return view_.show("qml/widgets/line/LineComponentView.qml", {{"model", QVariant::fromValue<QObject*>(&m)}},
                      QSize(300, 200), Qt::white);
  }
  // The bounds for blue and white leave a gap between them, so a half-covered edge pixel counts as
  // neither; test points have to lie well inside or well outside a stroke.
  static bool blue(QRgb c) { return qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90; }
  static bool white(QRgb c) { return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230; }

  // Declared before view_ because members are destroyed in reverse order: the view goes first,
  // while its models still exist.
  std::vector<std::shared_ptr<LineViewModel>> models_;  // outlive the views
  testing::QmlViewShot view_;
};

// With no drawing the width is a plain 1, whatever the frame. With one, it is a fraction of the
// full layout width, which is the frame divided by the configured share: 480 / 0.25 * 0.005 = 9.6.
TEST_F(LineView, WithoutHandOverDataNothingRedAndPlainWidth) {
  auto m = model(std::nullopt);
  EXPECT_EQ(m->getPoints(QSizeF(200, 100)), std::nullopt);
  EXPECT_EQ(m->getColor(), QColor(Qt::red));
  EXPECT_EQ(m->getWidth(480), 1.0);
  EXPECT_EQ(m->getMode(), std::nullopt);
  const QImage shot = draw(*m);
  for (int y = 0; y < 200; y += 4)
    for (int x = 0; x < 300; x += 4) ASSERT_TRUE(white(shot.pixel(x, y)));
  auto scaled = model(json{{"width", 0.005}}, 0.25f);
  EXPECT_DOUBLE_EQ(scaled->getWidth(480), 9.6);
}

TEST_F(LineView, EachModeAtThePixelsThatMatter) {
  struct Case {
    std::string mode;
    std::vector<QPoint> inked, clear;
  };
  // Width 10 in a frame of the full layout width: a stroke 10 pixels wide; w = 290, h = 190.
  const Case cases[] = {
      {"line", {{8, 7}, {150, 100}, {287, 188}}, {{150, 20}, {20, 150}}},
      {"rectangle", {{150, 5}, {5, 100}, {294, 100}, {150, 194}}, {{150, 100}, {20, 20}}},
      {"triangle", {{145, 190}, {78, 100}, {217, 100}}, {{20, 20}, {280, 20}, {145, 120}}},
      {"circle", {{150, 5}, {5, 100}, {294, 100}, {150, 194}}, {{150, 100}, {10, 10}, {290, 190}}},
      {"arrow", {{10, 9}, {280, 180}, {250, 182}}, {{150, 20}, {20, 150}}},
      {"draw", {{30, 100}, {150, 100}, {270, 100}}, {{150, 50}, {150, 150}}},
      {"pointer", {{30, 100}}, {{150, 100}, {270, 100}, {45, 100}}},
      {"Circle", {}, {{150, 5}, {150, 100}, {5, 100}}},
  };
  // Fractions of the frame: on 300 x 200 the points fall on (30, 100), (150, 100) and (270, 100).
  // The pointer case gets the first and last, and expects a mark at the first alone.
  const json points = json::array({{{"x", 0.1}, {"y", 0.5}}, {{"x", 0.5}, {"y", 0.5}}, {{"x", 0.9}, {"y", 0.5}}});
  // Mode names are case-sensitive: "Circle" has no inked points and must leave clear the very
  // places where "circle" paints its outline.
  for (const auto& c : cases) {
    const QImage shot =
        draw(*model(json{{"mode", c.mode},
                         {"color", "0000FF"},
                         {"width", 10.0 / 300},
                         {"points", c.mode == "pointer" ? json::array({points[0], points[2]}) : points}}));
    for (const QPoint p : c.inked) EXPECT_TRUE(blue(shot.pixel(p))) << c.mode << " at " << p.x() << "," << p.y();
    for (const QPoint p : c.clear) EXPECT_TRUE(white(shot.pixel(p))) << c.mode << " at " << p.x() << "," << p.y();
  }
}

}  // namespace
}  // namespace oblanto
