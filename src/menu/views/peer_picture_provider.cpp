#include "menu/views/peer_picture_provider.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

#include "base/logging/log.h"
#include "menu/remote_menu_client.h"

namespace oblanto {
namespace {

// One picture, fetched and decoded on the loader's thread.
class PeerPictureResponse final : public QQuickImageResponse {
 public:
  QQuickTextureFactory* textureFactory() const override {
    return image_.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(image_);
  }
  QString errorString() const override { return error_; }

  void fail(const QString& error) {
    error_ = error;
    emit finished();
  }
  void finish(QImage image) {
    image_ = std::move(image);
    if (image_.isNull()) error_ = QStringLiteral("the picture could not be decoded");
    emit finished();
  }

 private:
  QImage image_;
  QString error_;
};

QNetworkAccessManager& loaderNetwork();

}  // namespace

QImage PeerPictureProvider::decodePicture(const QByteArray& bytes, const QSize& requestedSize) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  reader.setAllocationLimit(static_cast<int>(PeerPictureProvider::kPixelLimit * 4 / (1024 * 1024)));
  const QSize size = reader.size();
  if (!size.isValid() || static_cast<qint64>(size.width()) * size.height() > PeerPictureProvider::kPixelLimit) {
    LOG_WARNING("a menu picture of {}x{} pixels is not drawn", size.width(), size.height());
    return {};
  }
  // A view may ask by one side alone, the other 0 or less: the side it gives sets the scale. A
  // picture is made smaller, never larger.
  const double byWidth = requestedSize.width() > 0 ? static_cast<double>(requestedSize.width()) / size.width() : 1.0;
  const double byHeight =
      requestedSize.height() > 0 ? static_cast<double>(requestedSize.height()) / size.height() : 1.0;
  const double scale = std::min(byWidth, byHeight);
  if (scale < 1.0) {
    reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(size.width() * scale))),
                               std::max(1, static_cast<int>(std::lround(size.height() * scale)))));
  }
  return reader.read();
}

namespace {

QNetworkAccessManager& loaderNetwork() {
  // The loader's threads run event loops of their own; each asks through its own manager.
  thread_local QNetworkAccessManager network;
  return network;
}

}  // namespace

QUrl PeerPictureProvider::pictureUrl(const std::string& address) {
  const QByteArray encoded =
      QByteArray::fromStdString(address).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  return QUrl(QStringLiteral("image://") + QLatin1String(kName) + QLatin1Char('/') + QString::fromLatin1(encoded));
}

QQuickImageResponse* PeerPictureProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
  auto* response = new PeerPictureResponse;
  const QUrl address(QString::fromUtf8(QByteArray::fromBase64(id.toLatin1(), QByteArray::Base64UrlEncoding)),
                     QUrl::StrictMode);
  // Only what a menu entry names: another player's picture route.
  if (!address.isValid() || address.scheme() != QLatin1String("http") || address.port() != kPeerMenuPort ||
      address.path() != QLatin1String("/getIcon")) {
    response->fail(QStringLiteral("not a menu picture"));
    return response;
  }
  QPointer<PeerPictureResponse> guard(response);
  remote_menu::fetchBounded(loaderNetwork(), remote_menu::requestFor(address), std::nullopt, remote_menu::kPictureLimit,
                            response, [guard, requestedSize](std::optional<QByteArray> bytes) {
                              if (!guard) return;
                              if (!bytes || bytes->isEmpty()) return guard->fail(QStringLiteral("no picture"));
                              // Decoded on the shared pool, beside the other pictures of the menu, not
                              // one after another on the loader's thread: the response lives until it
                              // has finished, and may finish from any thread.
                              QThreadPool::globalInstance()->start(
                                  [response = guard.data(), bytes = std::move(*bytes), requestedSize] {
                                    response->finish(decodePicture(bytes, requestedSize));
                                  });
                            });
  return response;
}

}  // namespace oblanto
