#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace oblanto {

class ComponentViewModel;
class PlayControl;

// What the remote's tiles draw that the player's controller knows: the line component of a
// handed-over drawing (a line content placed where the item lies, carrying the item's line data)
// and the preview picture of a handed-over media file of the loaded content group. Made by the
// player with its controller.
class TileContents final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the player with its controller.")

 public:
  explicit TileContents(PlayControl& control, QObject* parent = nullptr) : QObject(parent), control_(control) {}

  // None when the item carries no line data.
  std::unique_ptr<ComponentViewModel> makeLine(const QObject& item) const;
  // The preview file of the media file `media` of the folder `content` in the media library,
  // "<media>.original.preview" in the file's folder; empty when the library has no such file.
  QString previewFile(const QString& content, const QString& media) const;

 private:
  PlayControl& control_;
};

}  // namespace oblanto
