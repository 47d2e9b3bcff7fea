#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>
#include <string>

namespace oblanto {

// The box a heartbeat screenshot is fitted into (aspect ratio kept) before it is encoded.
inline constexpr QSize kScreenshotBox{520, 292};

// The largest size with the image's aspect ratio inside the screenshot box; empty for an empty size.
QSizeF fittedScreenshotSize(QSizeF image);

// JPEG bytes of the image at its own pixel size; factor 0.0 ... 1.0, 1.0 the best quality.
std::optional<QByteArray> jpegData(const QImage& image, double compressionFactor);

// The screenshot as the heartbeat sends it: fitted into the screenshot box, JPEG at quality 70.
// None when the image is empty or cannot be encoded.
std::optional<std::string> makeScreenshotJpeg(const QImage& image);

// Writes the image as a JPEG file (the encoder's default quality) atomically. A failed write is
// logged; an image that cannot be encoded writes nothing.
void writeJpeg(const QImage& image, const QString& path);

}  // namespace oblanto
