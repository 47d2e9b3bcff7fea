#pragma once

#include <QQuickAsyncImageProvider>
#include <QUrl>

#include <string>

namespace oblanto {

// The pictures of other players' menu entries, as "image://peermenu/<address>": fetched with the
// menus' own requests (the peer secret, no redirects, 60 s, at most 16 MiB) and decoded within a
// size limit. A picture that fails leaves its card without one. Registered with the QML engine
// under kName.
class PeerPictureProvider final : public QQuickAsyncImageProvider {
 public:
  static constexpr const char* kName = "peermenu";
  // The largest picture decoded, in pixels.
  static constexpr qint64 kPixelLimit = 64LL * 1024 * 1024;

  // The image address of a picture's "http://" address.
  static QUrl pictureUrl(const std::string& address);

  // A fetched picture decoded within kPixelLimit, scaled down to `requestedSize` when that is
  // smaller; a null image for bytes that are no picture or announce more pixels.
  static QImage decodePicture(const QByteArray& bytes, const QSize& requestedSize);

  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
};

}  // namespace oblanto
