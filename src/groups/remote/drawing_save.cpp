/*
 * Asks the hub for the peer's screen, decodes the answer and writes it as a JPEG to the desktop
 * folder. save() raises loading_, the hub's callback runs write(), and saved() then reports the
 * path. Each failure found in write() becomes an empty path, so a failed save still reports back.
 */
#include "groups/remote/drawing_save.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>

#include <ctime>

#include "base/logging/log.h"
#include "core/image/jpeg_encoding.h"
#include "groups/drawing/model/drawing_tools.h"
#include "groups/remote/remote_hub.h"

namespace oblanto {

DrawingSave::DrawingSave(RemoteHub& hub, QObject* parent) : QObject(parent), hub_(hub) {}

void DrawingSave::save() {
  if (loading_) return;
  loading_ = true;
  emit loadingChanged();
  // The answer may come after this object is destroyed; the QPointer is null then and the callback
  // stops.
  QPointer<DrawingSave> self(this);
  hub_.getScreenShot([self](std::optional<QByteArray> bytes) {
    if (!self) return;
    const QString path = bytes ? self->write(*bytes) : QString();
    if (!bytes) LOG_INFO("no screenshot of the peer to save");
    // Lowered before the signals, so a handler of saved() can start the next save at once; save()
    // returns early while it is set.
    self->loading_ = false;
    emit self->loadingChanged();
    emit self->saved(path);
  });
}

QString DrawingSave::write(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  const QImage image = reader.read();
  if (image.isNull()) {
    LOG_WARNING("the peer's screenshot is no picture: {}", reader.errorString().toStdString());
    return {};
  }
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    LOG_WARNING("no desktop folder to save the drawing in: {}", folder.toStdString());
    return {};
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const QDir dir(folder);
  // The callback tells drawingFileName which names are already taken in the folder.
  const auto name = drawingFileName(
      local, [&dir](const std::string& n) { return QFileInfo::exists(dir.filePath(QString::fromStdString(n))); });
  if (!name) {
    LOG_WARNING("no free name for the drawing in {}", folder.toStdString());
    return {};
  }
  const QString path = dir.filePath(QString::fromStdString(*name));
  writeJpeg(image, path);
  // The outcome is judged by the file's presence at a name that was free before the write.
  return QFileInfo::exists(path) ? path : QString();
}

}  // namespace oblanto
