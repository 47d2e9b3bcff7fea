// The screenshot under a private X server: a window painted in four colours fills the screen, and
// the composite, the turn and the cut are checked against ImageMagick's own grab of the root
// window at the quadrants' centres.
#include "core/image/hb_screenshot_helper.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>

#include <future>
#include <thread>

#include "base/settings/settings.h"
#include "core/image/jpeg_encoding.h"
#include "support/event_loop_wait.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using oblanto::testing::ScopedEnv;
using oblanto::testing::spinUntil;
using oblanto::testing::TempDir;

class Quadrants final : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int w = width() / 2, h = height() / 2;
    p.fillRect(0, 0, w, h, Qt::red);
    p.fillRect(w, 0, width() - w, h, Qt::green);
    p.fillRect(0, h, w, height() - h, Qt::blue);
    p.fillRect(w, h, width() - w, height() - h, Qt::yellow);
  }
};

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// The heartbeat's call, from its own thread, while the main thread keeps its loop running.
std::optional<QImage> takeFromAnotherThread(HBScreenshotHelper& helper) {
  auto future = std::async(std::launch::async, [&] { return helper.takeScreenshot(); });
  spinUntil([&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 30000);
  return future.get();
}

QImage importRoot(const TempDir& dir) {
  const QString file = QString::fromStdString((dir / "root.png").string());
  QProcess import;
  import.start("import", {"-window", "root", file});
  if (!import.waitForFinished(30000)) return {};
  return QImage(file);
}

class Screenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.setFlags(Qt::FramelessWindowHint);
    window_.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window_.show();
    // Painted when the X server's own picture shows the colours.
    ASSERT_TRUE(spinUntil(
        [&] {
          if (!window_.isExposed()) return false;
          const QImage root = importRoot(home_);
          return !root.isNull() && near(root.pixelColor(root.width() / 4, root.height() / 4), Qt::red);
        },
        60000));
  }

  TempDir home_;
  ScopedEnv env_{"OBLANTO_HOME", home_.path().string()};
  Quadrants window_;
};

TEST_F(Screenshot, TheCompositeMatchesTheXServersOwnGrab) {
  HBScreenshotHelper helper;
  ASSERT_TRUE(helper.canTakeScreenshots());
  const auto image = takeFromAnotherThread(helper);
  ASSERT_TRUE(image);
  const QImage root = importRoot(home_);
  ASSERT_FALSE(root.isNull());
  EXPECT_EQ(image->size(), root.size());
  for (const QPoint at :
       {QPoint(root.width() / 4, root.height() / 4), QPoint(3 * root.width() / 4, root.height() / 4),
        QPoint(root.width() / 4, 3 * root.height() / 4), QPoint(3 * root.width() / 4, 3 * root.height() / 4)})
    EXPECT_TRUE(near(image->pixelColor(at), root.pixelColor(at)))
        << at.x() << "," << at.y() << ": " << image->pixelColor(at).name().toStdString() << " vs "
        << root.pixelColor(at).name().toStdString();

  // The heartbeat's JPEG of it fits the box.
  const auto jpeg = makeScreenshotJpeg(*image);
  ASSERT_TRUE(jpeg);
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(jpeg->data()), int(jpeg->size()), "JPG"));
  EXPECT_LE(decoded.width(), 520);
  EXPECT_LE(decoded.height(), 292);
}

TEST_F(Screenshot, ARotationOf90SwapsTheSidesAndTurnsThePictureBack) {
  settings::display_0_rotation.set(90.0);
  HBScreenshotHelper helper;
  const auto image = takeFromAnotherThread(helper);
  ASSERT_TRUE(image);
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(image->width(), screen.height());
  EXPECT_EQ(image->height(), screen.width());
  // Turned clockwise by 90: the top-left red quadrant is now at the top right, blue at the top left.
  EXPECT_TRUE(near(image->pixelColor(3 * image->width() / 4, image->height() / 4), Qt::red));
  EXPECT_TRUE(near(image->pixelColor(image->width() / 4, image->height() / 4), Qt::blue));
  EXPECT_TRUE(near(image->pixelColor(image->width() / 4, 3 * image->height() / 4), Qt::yellow));
}

TEST_F(Screenshot, AWindowedPlayerIsCutToItsWindow) {
  settings::display_0_isFullscreen.set(false);
  settings::display_0_origin_x.set(100.0);
  settings::display_0_origin_y.set(50.0);
  settings::display_0_width.set(std::optional<double>(400.0));
  settings::display_0_height.set(std::optional<double>(300.0));
  HBScreenshotHelper helper;
  auto image = takeFromAnotherThread(helper);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(400, 300));
  EXPECT_TRUE(near(image->pixelColor(10, 10), Qt::red));

  // Without a size the cut runs from the origin to the picture's edges.
  settings::display_0_width.set(std::nullopt);
  settings::display_0_height.set(std::nullopt);
  settings::display_0_origin_x.set(1000.0);
  image = takeFromAnotherThread(helper);
  ASSERT_TRUE(image);
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(image->size(), QSize(screen.width() - 1000, screen.height() - 50));
  EXPECT_TRUE(near(image->pixelColor(10, 10), Qt::green));
}

TEST_F(Screenshot, AMainThreadThatDoesNotAnswerLeavesTheHeartbeatWithout) {
  HBScreenshotHelper helper({}, std::chrono::milliseconds(300));
  std::optional<QImage> image = QImage(1, 1, QImage::Format_RGB32);
  std::thread heartbeat([&] { image = helper.takeScreenshot(); });
  heartbeat.join();  // the main thread is busy right here, as if stuck
  EXPECT_FALSE(image);
  EXPECT_EQ(helper.missedGrabs(), 1);
  QCoreApplication::processEvents();  // the late grab finds nobody waiting
}

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
