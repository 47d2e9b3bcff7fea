#include <gtest/gtest.h>

#include <QImage>

#include "playback/front_view_states.h"
#include "support/qml_view_shot.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

// The badge over areas of several shapes on white, under a private X server.
TEST(IdentificationView, ABlackDiscOfATenthOfTheLargerSideAtTheTopLeft) {
  testing::TempDir home;
  testing::ScopedEnv homeEnv("OBLANTO_HOME", home.path().string());
  struct Case {
    int w, h, side;
  };
  for (const Case c : {Case{960, 540, 96}, Case{540, 960, 96}, Case{500, 500, 50}}) {
    FrontViewStates states;
    testing::QmlViewShot view;
    auto shot = [&] { return view.grab(); };
    view.show("qml/playback/IdentificationView.qml", {{"states", QVariant::fromValue<QObject*>(&states)}},
              QSize(c.w, c.h), Qt::white);
    const int m = 16;  // the margin
    QImage img = shot();
    EXPECT_EQ(img.pixel(m + c.side / 2, m + c.side / 8), qRgb(255, 255, 255)) << "nothing while there is no number";

    states.setIdentification(1);
    img = shot();
    auto black = [&](int x, int y) { return qGray(img.pixel(x, y)) < 40; };
    EXPECT_TRUE(black(m + c.side / 2, m + 3)) << c.w;            // the disc's top
    EXPECT_TRUE(black(m + 3, m + c.side / 2)) << c.w;            // its left
    EXPECT_TRUE(black(m + c.side - 4, m + c.side / 2)) << c.w;   // its right
    EXPECT_FALSE(black(m + 3, m + 3)) << c.w;                    // a round corner
    EXPECT_FALSE(black(m + c.side + 4, m + c.side / 2)) << c.w;  // beside it
    int white = 0;                                               // the digit, drawn at half the side
    for (int y = m + c.side / 4; y < m + 3 * c.side / 4; ++y)
      for (int x = m + c.side / 4; x < m + 3 * c.side / 4; ++x)
        if (qGray(img.pixel(x, y)) > 200) ++white;
    EXPECT_GT(white, c.side / 4) << c.w;
  }
}

}  // namespace
}  // namespace oblanto
