#pragma once

// Pictures that come as bytes rather than as files, such as one another player handed over: the
// model lends its bytes under a key of its own for as long as it lives, and the view loads
// "image://inline/<key>", which the provider decodes off the main thread at the size asked for,
// within the bound on outside pictures. The bytes are shared, never copied: a data URL would
// carry a large picture three more times, as base64 and twice as text.

#include <QByteArray>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace oblanto {

namespace inline_pictures {

inline constexpr const char* kProviderName = "inline";

// Bytes lent, and what keeps them alive when they are a view of memory held elsewhere.
struct Lent {
  QByteArray bytes;
  std::shared_ptr<const void> owner;
};

// Lends the bytes until withdrawn; the key names them. Any thread.
QString lend(Lent lent);
void withdraw(const QString& key);
std::optional<Lent> find(const QString& key);
// What a view loads for the key.
QUrl url(const QString& key);

}  // namespace inline_pictures

// Registered with a QML engine under inline_pictures::kProviderName.
class InlinePictureProvider final : public QQuickImageProvider {
 public:
  InlinePictureProvider();
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace oblanto
