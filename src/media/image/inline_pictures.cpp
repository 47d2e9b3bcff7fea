#include "media/image/inline_pictures.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include "base/logging/log.h"
#include "core/image/picture_decode.h"

namespace oblanto {
namespace {

struct Register {
  QMutex mutex;
  QHash<QString, inline_pictures::Lent> lent;
  quint64 next = 0;
};

Register& lentPictures() {
  static Register instance;
  return instance;
}

}  // namespace

namespace inline_pictures {

QString lend(Lent lent) {
  Register& r = lentPictures();
  QMutexLocker lock(&r.mutex);
  // Keys count up from 1 and are not reused after a withdrawal, so a late request cannot get
  // another picture.
  const QString key = QString::number(++r.next);
  r.lent.insert(key, std::move(lent));
  return key;
}

void withdraw(const QString& key) {
  Register& r = lentPictures();
  QMutexLocker lock(&r.mutex);
  r.lent.remove(key);
}

std::optional<Lent> find(const QString& key) {
  Register& r = lentPictures();
  QMutexLocker lock(&r.mutex);
  const auto it = r.lent.constFind(key);
  if (it == r.lent.constEnd()) return std::nullopt;
  // Returns a copy made under the lock, which stays usable after the entry is withdrawn.
  return *it;
}

QUrl url(const QString& key) {
  return QUrl(QStringLiteral("image://") + QLatin1String(kProviderName) + QLatin1Char('/') + key);
}

}  // namespace inline_pictures

InlinePictureProvider::InlinePictureProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading) {}

QImage InlinePictureProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  // Held for the decode, also when its model goes meanwhile.
  const auto lent = inline_pictures::find(id);
  if (!lent) {
    // Its model went before the view asked.
    LOG_DEBUG("inline picture {} is gone", id.toStdString());
    return {};
  }
  // The lock was released when find returned, so a slow decode does not hold up lending or
  // withdrawing.
  QImage image = decodePicture(lent->bytes, requestedSize);
  if (size) *size = image.size();
  return image;
}

}  // namespace oblanto
