// The programme guide's view under a private X server, on stepped animation time: a change of the
// programme replaces the element view, which slides in the guide's direction when the change
// comes with a move and changes at once when it does not.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <algorithm>

#include "base/model/clock.h"
#include "media/stream/epg_model.h"
#include "support/markup_text_probe.h"
#include "support/qml_view_shot.h"
#include "support/stepped_animation_driver.h"

namespace oblanto {
namespace {

constexpr int kWidth = 1000, kHeight = 300;

EPGDataProgrammeType programme(std::string title, std::string desc) {
  EPGDataProgrammeType p;
  p.title = std::move(title);
  p.desc = std::move(desc);
  return p;
}

// Programme 3 fills its element with white text; programme 4 shows nothing, so on a picture
// the one is light and the other dark.
std::vector<EPGDataProgrammeType> programmes() {
  std::string words;
  for (int i = 0; i < 60; ++i) words += "Wide words fill the whole line ";
  return {programme("A", ""), programme("B", ""), programme("C", ""), programme("WWWWWWWWWWWWWWWWWWWWWWWWWW", words),
          programme("", "")};
}

class EPGViewTest : public ::testing::Test {
 protected:
  EPGViewTest() : model_(std::nullopt, programmes(), clock_) {
    model_.setElement(3);
    view_.show("qml/media/stream/EPGView.qml", {{"model", QVariant::fromValue<QObject*>(&model_)}},
               QSize(kWidth, kHeight), Qt::black);
    testing::SteppedAnimationDriver::shared().installOnce();
  }

  std::vector<QQuickItem*> elements() const {
    std::vector<QQuickItem*> out;
    for (QQuickItem* item : view_.item()->findChildren<QQuickItem*>("epgElement"))
      if (item->isVisible()) out.push_back(item);
    return out;
  }
  QQuickItem* element(int index) const {
    for (QQuickItem* item : elements())
      if (item->property("index").toInt() == index) return item;
    return nullptr;
  }
  // The guide's programme area in the window's coordinates.
  QRectF area() const {
    QQuickItem* item = view_.item()->findChild<QQuickItem*>("epgArea");
    return QRectF(item->mapToItem(view_.item(), QPointF(0, 0)), item->size());
  }
  // The share of light pixels in the columns [from, to) of the programme area's rows.
  static double light(const QImage& shot, const QRectF& area, double from, double to) {
    int lit = 0, all = 0;
    for (int x = int(std::ceil(from)); x < int(to); ++x) {
      for (int y = int(area.top()); y < int(area.bottom()); ++y) {
        ++all;
        if (qGray(shot.pixel(x, y)) > 150) ++lit;
      }
    }
    return all ? double(lit) / all : 0;
  }
  // Each step drawn, as the window's own frames would be.
  void step(int frames) {
    for (int i = 0; i < frames; ++i) {
      testing::SteppedAnimationDriver::shared().step();
      view_.grab();
    }
  }

  ManualClock clock_;
  EPGModel model_;
  testing::QmlViewShot view_;
};

struct SwipeCase {
  const char* name;
  bool swipeLeft;
  friend void PrintTo(const SwipeCase& c, std::ostream* out) { *out << c.name; }
};

class EPGViewSwipe : public EPGViewTest, public ::testing::WithParamInterface<SwipeCase> {};

// From 3 to 4 with a move of 1 s: half-way the old element is on one side and the new one on the
// other, the new one drawn above; at the end the new one alone, in place.
TEST_P(EPGViewSwipe, ANewProgrammeSlidesInFromItsSide) {
  const bool swipeLeft = GetParam().swipeLeft;
  model_.setSwipeLeft(swipeLeft);
  const QRectF place = area();
  ASSERT_EQ(elements().size(), 1u);
  const double before = light(view_.grab(), place, place.left(), place.right());
  EXPECT_GT(before, 0.03);  // programme 3's text

  model_.setElement(4, std::chrono::milliseconds(1000));
  step(30);  // about half of the move
  QQuickItem* old = element(3);
  QQuickItem* fresh = element(4);
  ASSERT_TRUE(old && fresh);
  EXPECT_GT(fresh->z(), old->z());
  EXPECT_NEAR(std::abs(old->x()), place.width() / 2, place.width() * 0.4);
  EXPECT_DOUBLE_EQ(fresh->x() - old->x(), swipeLeft ? place.width() : -place.width());
  // The old element towards the leading (left) edge with swipeLeft, towards the trailing edge without.
  EXPECT_EQ(old->x() < 0, swipeLeft);
  // The light text of the old one on its side of the boundary, the dark new one on the other.
  const double boundary = place.left() + (swipeLeft ? old->x() + place.width() : old->x());
  const QImage mid = view_.grab();
  const double leading = light(mid, place, place.left(), boundary);
  const double trailing = light(mid, place, boundary, place.right());
  EXPECT_GT(swipeLeft ? leading : trailing, 0.03) << leading << " " << trailing;
  EXPECT_LT(swipeLeft ? trailing : leading, 0.002) << leading << " " << trailing;

  step(60);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_EQ(element(4), fresh);
  EXPECT_DOUBLE_EQ(fresh->x(), 0);
  EXPECT_LT(light(view_.grab(), place, place.left(), place.right()), 0.002);
}

INSTANTIATE_TEST_SUITE_P(Directions, EPGViewSwipe,
                         ::testing::Values(SwipeCase{"SwipeLeft", true}, SwipeCase{"SwipeRight", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A change without a move (the stream's own choice of the programme on air) replaces the
// element at once, with no animation time passing.
TEST_F(EPGViewTest, AChangeWithoutAMoveShowsTheNewProgrammeAtOnce) {
  const QRectF place = area();
  model_.setElement(4);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(elements().size(), 1u);
  ASSERT_NE(element(4), nullptr);
  EXPECT_DOUBLE_EQ(element(4)->x(), 0);
  EXPECT_LT(light(view_.grab(), place, place.left(), place.right()), 0.002);
  // An index past the list: the area stays empty.
  model_.setElement(9);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(elements().empty());
}

// A programme's title and description that look like markup are drawn as written, and ones that
// are a picture as rich text ask nothing of the picture's address.
TEST(EPGViewText, TextsThatLookLikeMarkupAreDrawnAsWritten) {
  testing::PictureListener listener;
  for (const QString& text : {testing::kBoldMarkup, listener.pictureMarkup()}) {
    SCOPED_TRACE(text.toStdString());
    ManualClock clock;
    EPGModel model(std::nullopt, {programme(text.toStdString(), text.toStdString())}, clock);
    model.setElement(0);
    testing::QmlViewShot view;
    view.show("qml/media/stream/EPGView.qml", {{"model", QVariant::fromValue<QObject*>(&model)}},
              QSize(kWidth, kHeight), Qt::black);
    ASSERT_NE(view.item(), nullptr);
    const std::vector<QQuickItem*> shown = testing::textsShowing(view.item(), text);
    EXPECT_EQ(shown.size(), 2u);  // the title and the description
    for (QQuickItem* item : shown) EXPECT_TRUE(testing::drawnAsWritten(item)) << item->objectName().toStdString();
    EXPECT_FALSE(listener.asked(text == testing::kBoldMarkup ? 0 : 2000)) << "the guide asked for the picture";
  }
}

}  // namespace
}  // namespace oblanto
