/*
 * Checks the image helpers on small pictures generated in memory, comparing sizes, a few pixels
 * and text forms. Most pictures are a single colour, encoded to bytes or saved to a temporary
 * folder before being handed to the scaler. The size rule is tested first as plain arithmetic and
 * then through real decoding, where the choice of origin and the EXIF orientation come in. JPEG
 * output, rotation and colour text are tested on their own.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "core/image/color_text.h"
#include "core/image/jpeg_encoding.h"
#include "core/image/rotated_image.h"
#include "core/image/scaled_image.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::TempDir;

// Encodes in memory, so tests can supply image data without a file. A failed save would leave the
// result empty or unreadable, and the test using it would fail at decoding.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

QImage filled(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// A JPEG whose EXIF orientation says "turn 90 degrees clockwise to show".
QByteArray withOrientationSix(const QByteArray& jpeg) {
  const char ifd[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2a, 0, 0, 0, 8,  // TIFF header
                      0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
  QByteArray segment("\xff\xe1", 2);
  // A JPEG segment length counts its own two bytes but not the marker before it, hence the 2. The
  // array holds 32 bytes, so the length is 34, stored high byte first.
  const int length = static_cast<int>(sizeof ifd) + 2;
  segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xff));
  segment.append(ifd, sizeof ifd);
  // The first two bytes are the start-of-image marker, which has to stay in front; the new segment
  // goes directly behind it.
  return jpeg.left(2) + segment + jpeg.mid(2);
}

TEST(MaxPixelSize, FitFillTable) {
  struct Row {
    const char* name;
    double pw, ph, tw, th;
    std::optional<ContentMode> mode;
    double scale;
    int expected;
  };
  // The result is the longer side in pixels after scaling. For 4000x1000 in a 400x400 box, fit
  // scales by 0.1 and gives 400, fill scales by 0.4 and gives 1600; a scale of 2 doubles these to
  // 800 and 3200. Without a mode, or with a picture side of 0, the longer side of the box times
  // the scale is used, which avoids dividing by zero.
  const Row rows[] = {
      {"wide fit", 4000, 1000, 400, 400, ContentMode::fit, 2, 800},
      {"wide fill", 4000, 1000, 400, 400, ContentMode::fill, 2, 3200},
      {"wide stretch covers the box as fill does", 4000, 1000, 400, 400, ContentMode::stretch, 2, 3200},
      {"no mode", 4000, 1000, 400, 400, std::nullopt, 2, 800},
      {"tall fit", 1000, 4000, 400, 400, ContentMode::fit, 1, 400},
      {"tall fill", 1000, 4000, 400, 400, ContentMode::fill, 1, 1600},
      {"no mode uses the longer side", 10, 10, 300, 200, std::nullopt, 1, 300},
      {"missing width uses the box", 0, 1000, 400, 300, ContentMode::fill, 2, 800},
      {"missing height uses the box", 1000, 0, 400, 300, ContentMode::fit, 1, 400},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(maxPixelSize(row.pw, row.ph, row.tw, row.th, row.mode, row.scale), row.expected);
  }
}

TEST(ScaledImage, ReducesToTheMaximumPixelSize) {
  TempDir dir;
  const QString path = QString::fromStdString((dir / "big.jpg").string());
  ASSERT_TRUE(filled(4000, 1000, Qt::green).save(path, "JPEG"));
  const QUrl url = QUrl::fromLocalFile(path);

  struct Row {
    std::optional<ContentMode> mode;
    QSize expected;
  };
  // The maximum applies to the longer side and the other follows the proportions: 4000x1000
  // limited to 800 becomes 800x200, and limited to 3200 becomes 3200x800.
  const Row rows[] = {{ContentMode::fit, {800, 200}}, {ContentMode::fill, {3200, 800}}, {std::nullopt, {800, 200}}};
  for (const auto& row : rows) {
    const auto image = scaledImage({url, {}, nullptr}, QSizeF(400, 400), row.mode, 2.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), row.expected);
    // The scale of 2 has already gone into the pixel count. If the image carried it as its ratio
    // too, it would be drawn at half the intended size.
    EXPECT_EQ(image->devicePixelRatio(), 1.0);
  }
  // A small image is not enlarged.
  const auto small = scaledImage({{}, encoded(filled(50, 20, Qt::red), "PNG"), nullptr}, QSizeF(400, 400));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), QSize(50, 20));
}

TEST(ScaledImage, ChoosesTheOrigin) {
  TempDir dir;
  const QString path = QString::fromStdString((dir / "file.png").string());
  ASSERT_TRUE(filled(30, 30, Qt::blue).save(path));
  const QUrl url = QUrl::fromLocalFile(path);
  // Each origin gets a size of its own, so the size of the result tells which one was decoded.
  const QByteArray data = encoded(filled(20, 10, Qt::red), "PNG");

  // Readable data wins over the URL.
  auto image = scaledImage({url, data, nullptr}, QSizeF(100, 100));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(20, 10));
  // Unreadable data falls through to the URL.
  image = scaledImage({url, QByteArray("not an image"), nullptr}, QSizeF(100, 100));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(30, 30));
  // An opened device comes first.
  QByteArray deviceBytes = encoded(filled(7, 5, Qt::white), "PNG");
  // The buffer works on deviceBytes directly, so that array has to outlive it.
  QBuffer device(&deviceBytes);
  device.open(QIODevice::ReadOnly);
  image = scaledImage({url, data, &device}, QSizeF(100, 100));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(7, 5));

  // No origin at all, and then two that both fail, must give an empty result rather than a null
  // image.
  EXPECT_FALSE(scaledImage({}, QSizeF(100, 100)));
  EXPECT_FALSE(scaledImage({QUrl::fromLocalFile(path + ".missing"), QByteArray("junk"), nullptr}, QSizeF(10, 10)));
}

TEST(ScaledImage, AppliesTheOrientation) {
  const QByteArray data = withOrientationSix(encoded(filled(40, 20, Qt::red), "JPEG"));
  // Stored as 40x20, the picture is shown as 20x40 after the quarter turn, so fitting it into
  // 10x10 gives 5x10. Ignoring the orientation would give 10x5.
  const auto image = scaledImage({{}, data, nullptr}, QSizeF(10, 10), ContentMode::fit, 1.0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(5, 10));
}

TEST(JpegEncoding, FactorChangesSizeNotPixels) {
  // A varied pattern is needed because a flat colour compresses to almost nothing at either
  // quality, leaving little difference to compare.
  QImage image(120, 80, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
  const auto low = jpegData(image, 0.1);
  const auto high = jpegData(image, 1.0);
  ASSERT_TRUE(low && high);
  EXPECT_LT(low->size(), high->size());
  for (const auto* bytes : {&*low, &*high}) {
    EXPECT_EQ(QImage::fromData(*bytes, "JPEG").size(), image.size());
  }
  EXPECT_FALSE(jpegData(QImage(), 0.7));
}

TEST(JpegEncoding, ScreenshotFitsTheBox) {
  // The smaller of the two ratios to the 520x292 box decides. For 1920x1080 these are 0.2708 and
  // 0.2704, so the height limits and the width becomes 1920 * 292 / 1080 = 519.11. For 3840x1080
  // the width limits, giving a height of 146.25.
  struct {
    double w, h, fw, fh;
  } cases[] = {{1920, 1080, 519.11, 292}, {1080, 1920, 164.25, 292}, {3840, 1080, 520, 146.25}, {520, 292, 520, 292}};
  for (auto c : cases) {
    const QSizeF fit = fittedScreenshotSize(QSizeF(c.w, c.h));
    EXPECT_NEAR(fit.width(), c.fw, 0.01) << c.w << "x" << c.h;
    EXPECT_NEAR(fit.height(), c.fh, 0.01) << c.w << "x" << c.h;
  }
  // A side of 0 must not reach a division, where it would turn the size into infinity or NaN.
  EXPECT_EQ(fittedScreenshotSize(QSizeF(0, 100)).width(), 0);
}

TEST(JpegEncoding, WritesAFile) {
  TempDir dir;
  const QString path = QString::fromStdString((dir / "shot.jpg").string());
  writeJpeg(filled(64, 32, Qt::red), path);
  EXPECT_EQ(QImage(path).size(), QSize(64, 32));
  // A folder that does not exist: logged, nothing written, no crash.
  const QString missing = QString::fromStdString((dir / "none" / "shot.jpg").string());
  writeJpeg(filled(8, 8, Qt::red), missing);
  EXPECT_FALSE(QFile::exists(missing));
}

TEST(RotatedImage, SizeAndDirection) {
  QImage source = filled(200, 100, Qt::white);
  {
    // The inner block ends the painter before the image is used, since an image should not be read
    // or copied while it is still being painted on.
    QPainter painter(&source);
    painter.fillRect(QRect(150, 0, 50, 100), Qt::red);  // the right end is red
  }
  const QImage quarter = rotatedImage(source, 90);
  EXPECT_EQ(quarter.size(), QSize(100, 200));
  // Counter-clockwise: the right end ends up at the top.
  EXPECT_EQ(quarter.pixelColor(50, 10).rgb(), QColor(Qt::red).rgb());
  // The lower end is checked too, as a picture turned the other way would have red here and white
  // at the top.
  EXPECT_EQ(quarter.pixelColor(50, 190).rgb(), QColor(Qt::white).rgb());

  const QImage diagonal = rotatedImage(source, 45);
  // The result grows to hold the turned corners: (200 + 100) * 0.7071 is about 212.1 for both
  // sides, expected as 212.
  EXPECT_EQ(diagonal.width(), 212);
  EXPECT_EQ(diagonal.height(), 212);
  EXPECT_EQ(rotatedImage(source, 0).size(), source.size());
}

TEST(ColorText, HexString) {
  struct Row {
    QColor color;
    const char* text;
  };
  // Channels are cut down, not rounded: half of 255 is 127.5 and gives 7f, where rounding would
  // give 80. Alpha is left out of the text, so the nearly transparent white still reads "#ffffff",
  // and small values such as 0x0c keep their leading zero.
  const Row rows[] = {{QColor::fromRgbF(1.0f, 0.5f, 0.0f), "#ff7f00"},
                      {QColor(Qt::black), "#000000"},
                      {QColor(255, 255, 255, 10), "#ffffff"},
                      {QColor(0x12, 0xab, 0x0c), "#12ab0c"}};
  for (const auto& row : rows) EXPECT_EQ(hexString(row.color).toStdString(), row.text);
}

}  // namespace
}  // namespace oblanto
