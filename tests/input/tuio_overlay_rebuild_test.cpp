#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "input/tuio_client.h"
#include "input/tuio_view_model.h"
#include "support/temp_dir.h"
#include "touch_fakes.h"

namespace oblanto {
namespace {

using testing::FakeTarget;

// The overlay makes its listener anew when it changes size (Escape, another display or screen):
// a component thrown just before must not glide on through the listener that went.
TEST(TouchOverlay, ANewSizeWhileAThrownComponentGlides) {
  testing::TempDir dir;
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  FakeTarget photo("photo", {0.25, 0.25, 0.5, 0.25, 1, 0}, true);
  auto control = std::make_unique<testing::FakeTouchControl>();
  control->hit = [&](ScreenPoint p) { return p.x < 500 ? testing::handle(photo) : nullptr; };
  testing::FakeTouchControl& seen = *control;
  TUIOClient client(0);
  TUIOViewModel overlay(client, std::move(control), nullptr, 1000, 500);
  ASSERT_TRUE(client.connected());
  auto set = [&](std::int32_t id, float x, float xs) {
    client.model().take(
        {std::string("/tuio/2Dcur"), std::vector<OscArgument>{std::string("set"), id, x, 0.5f, xs, 0.0f, 0.0f}});
  };
  set(1, 0.2f, 0);
  set(2, 0.8f, 0);  // the second finger ends pointer mode: lifts throw and swipe
  set(1, 0.3f, 2.0f);
  set(2, 0.9f, 0);
  client.model().take({std::string("/tuio/2Dcur"), std::vector<OscArgument>{std::string("alive")}});
  overlay.setGeometry(800, 400);
  const double x = photo.placement().x;
  // Three steps of the glide and the swipe's turn.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_DOUBLE_EQ(photo.placement().x, x);
  EXPECT_TRUE(seen.swipes.empty());
  EXPECT_TRUE(overlay.cursors().isEmpty());
}

}  // namespace
}  // namespace oblanto
