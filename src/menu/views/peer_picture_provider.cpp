#include "menu/views/peer_picture_provider.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThreadPool>

#include <atomic>

#include "base/logging/log.h"
#include "core/image/picture_decode.h"
#include "menu/remote_menu_client.h"

namespace oblanto {
namespace {

// One picture, fetched on the loader's thread and decoded on the shared pool.
class PeerPictureResponse final : public QQuickImageResponse {
 public:
  QQuickTextureFactory* textureFactory() const override {
    return image_.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(image_);
  }
  QString errorString() const override { return error_; }
  // A picture no longer wanted (its card went, or asks again at another size) is neither fetched
  // on nor decoded. Called on the loader's thread, like the fetch.
  void cancel() override {
    canceled_ = true;
    if (reply_) QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
  }
  bool canceled() const { return canceled_; }
  void setReply(QNetworkReply* reply) { reply_ = reply; }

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
  std::atomic<bool> canceled_{false};
  QPointer<QNetworkReply> reply_;
};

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
  QNetworkReply* reply = remote_menu::fetchBounded(
      loaderNetwork(), remote_menu::requestFor(address), std::nullopt, remote_menu::kPictureLimit, response,
      [guard, requestedSize](std::optional<QByteArray> bytes, const std::string&) {
        if (!guard) return;
        if (!bytes || bytes->isEmpty()) return guard->fail(QStringLiteral("no picture"));
        // Decoded on the shared pool, beside the other pictures of the menu, not
        // one after another on the loader's thread: the response lives until it
        // has finished, and may finish from any thread.
        QThreadPool::globalInstance()->start([response = guard.data(), bytes = std::move(*bytes), requestedSize] {
          if (response->canceled()) return response->fail(QStringLiteral("not wanted"));
          response->finish(decodePicture(bytes, requestedSize));
        });
      });
  response->setReply(reply);
  return response;
}

}  // namespace oblanto
