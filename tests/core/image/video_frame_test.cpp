/*
 * Checks that imageFromVideo gives the picture shown at a chosen second of a local clip, in the
 * clip's own size, and an empty result when there is none to give. The clip is encoded afresh
 * before each test, and both tests reach it through clip_.
 */
#include "core/image/video_frame.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QProcess>
#include <QStandardPaths>

#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::TempDir;

// A 2 s clip, red in its first second and blue in its second, made with ffmpeg.
class VideoFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
    clip_ = QString::fromStdString((dir_ / "clip.mp4").string());
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=red:s=64x48:r=10:d=1[a];color=c=blue:s=64x48:r=10:d=1[b];[a][b]concat=n=2:v=1",
                            "-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p", clip_});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
  }

  TempDir dir_;
  QString clip_;
};

TEST_F(VideoFrameTest, FrameAtTime) {
  struct Row {
    double seconds;
    QColor color;
  };
  // Each time lies in the middle of its colour's second, five frames from the change at 1.0 s, so
  // a seek that lands a frame off still shows the expected colour.
  const Row rows[] = {{0.5, Qt::red}, {1.5, Qt::blue}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    const auto image = imageFromVideo(QUrl::fromLocalFile(clip_), row.seconds);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(64, 48));
    const QColor pixel = image->pixelColor(32, 24);
    // The clip's encoding is lossy, hence the tolerance: a red of 255 passes from 215 up, while
    // red taken for blue is 255 off and fails.
    EXPECT_NEAR(pixel.red(), row.color.red(), 40);
    EXPECT_NEAR(pixel.blue(), row.color.blue(), 40);
  }
}

TEST_F(VideoFrameTest, FailuresAnswerNone) {
  EXPECT_FALSE(imageFromVideo(QUrl::fromLocalFile(clip_ + ".missing"), 0.5, std::chrono::milliseconds(5000)));
  EXPECT_FALSE(imageFromVideo(QUrl::fromLocalFile(clip_), -1.0));
}

}  // namespace
}  // namespace oblanto
