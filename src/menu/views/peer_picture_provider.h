#pragma once

#include <QQuickAsyncImageProvider>
#include <QUrl>

#include <string>

namespace oblanto {

// The pictures of other players' menu entries, as "image://peermenu/<address>": fetched with the
// menus' own requests (the peer secret, no redirects, 60 s, at most 16 MiB) and decoded within
// the bound on outside pictures. A picture that fails leaves its card without one. Registered with
// the QML engine under kName.
class PeerPictureProvider final : public QQuickAsyncImageProvider {
 public:
  static constexpr const char* kName = "peermenu";
  // The image address of a picture's "http://" address.
  static QUrl pictureUrl(const std::string& address);

  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
};

}  // namespace oblanto
