#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QVariant>

#include <algorithm>

#include "remote_test_item.h"
#include "support/qml_view_shot.h"

// A tile of the remote drawn by the scene graph on the private X server, as the player draws it:
// its shadow is a shader effect, which the software renderer of the other view tests leaves out.

namespace oblanto {
namespace {

// A tile casts a faint shadow all round, black at 10 % of what it draws: on a white ground the
// pixels next to its edges are a little darker, those further off are not, and no side differs.
TEST(RemoteTile, CastsAFaintShadowAllRound) {
  testing::RemoteTestItem item("FLINGO-doc", "document", 0.25, 0.25, 0.5, 0.5);
  testing::QmlViewShot view;
  const QSize size(400, 400);
  const QImage shot =
      view.show("qml/groups/FlingoComponent.qml", {{"object", QVariant::fromValue<QObject*>(&item)}}, size, Qt::white);
  ASSERT_FALSE(shot.isNull());
  // The tile covers 100 to 300 on both axes; its ground is white at 30 %, over white.
  auto darkening = [&](int x, int y) { return 255 - qGray(shot.pixel(x, y)); };
  for (const auto& [x, y] : {std::pair{98, 200}, std::pair{301, 200}, std::pair{200, 98}, std::pair{200, 301}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_GT(darkening(x, y), 0);
    EXPECT_LT(darkening(x, y), 12);  // about a tenth of the ground's 30 %, at most
  }
  for (const auto& [x, y] : {std::pair{85, 200}, std::pair{315, 200}, std::pair{200, 85}, std::pair{200, 315}})
    EXPECT_EQ(darkening(x, y), 0) << x << "," << y;
}

}  // namespace
}  // namespace oblanto
