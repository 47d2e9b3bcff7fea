#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

namespace oblanto {

// The box a heartbeat screenshot is fitted into (aspect ratio kept) before it is encoded.
inline const QRectF screenshotThumbnailRect{0, 0, 520, 292};

// JPEG bytes of the image at its own pixel size; factor 0.0 ... 1.0, 1.0 the best quality.
std::optional<QByteArray> jpegData(const QImage& image, double compressionFactor);

// Writes the image as a JPEG file (the encoder's default quality) atomically. A failed write is
// logged; an image that cannot be encoded writes nothing.
void writeJpeg(const QImage& image, const QString& path);

}  // namespace oblanto
