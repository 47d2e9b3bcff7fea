#pragma once

// Pictures that come as bytes from outside (another player's menu entry or hand-over): decoded
// within a bound on their pixels, turned by their orientation tag and reduced to the size they
// are shown at, so that a hostile header cannot make the decoder allocate without end and a large
// picture costs its full size only while it decodes.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace oblanto {

// The largest picture decoded, in pixels.
inline constexpr qint64 kPicturePixelLimit = 64LL * 1024 * 1024;

// The picture, scaled down to fit `requestedSize` (aspect kept; a side of 0 or less leaves the
// other to set the scale), never up; a null image, with one warning, for bytes that are no
// picture or announce more pixels.
QImage decodePicture(const QByteArray& bytes, const QSize& requestedSize);

}  // namespace oblanto
