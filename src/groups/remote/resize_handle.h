#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "groups/drawing/model/remote_handles.h"

namespace oblanto {

class PlacementSender;

// The arithmetic behind a resize handle of a handed-over line tile: each drag change resizes the
// item from the handle's corner in the peer's fractions, flips the handle and the item's mirror
// when the drag crosses the opposite edge, and sends the placement after each resizing step.
// Not final: QML makes its own subclass of a creatable type.
class ResizeHandle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // "topLeft", "topRight", "bottomLeft" or "bottomRight": set by the creator, changed by flips.
  Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
  Q_PROPERTY(QObject* object READ object WRITE setObject NOTIFY objectChanged)
  Q_PROPERTY(QObject* placements READ placements WRITE setPlacements NOTIFY placementsChanged)
  Q_PROPERTY(double geometryWidth MEMBER geometryWidth_ NOTIFY geometryChanged)
  Q_PROPERTY(double geometryHeight MEMBER geometryHeight_ NOTIFY geometryChanged)

 public:
  using QObject::QObject;

  QString mode() const;
  void setMode(const QString& mode);
  QObject* object() const { return object_; }
  void setObject(QObject* object);
  QObject* placements() const;
  void setPlacements(QObject* placements);

  // A change of the drag at (x, y) that began at (startX, startY), in any one coordinate space.
  Q_INVOKABLE void change(double startX, double startY, double x, double y);
  Q_INVOKABLE void end();

 signals:
  void modeChanged();
  void objectChanged();
  void placementsChanged();
  void geometryChanged();

 private:
  ResizePoint mode_ = ResizePoint::topLeft;
  QPointer<QObject> object_;
  QPointer<PlacementSender> sender_;
  double geometryWidth_ = 0;
  double geometryHeight_ = 0;
  QPointF alreadySend_;
};

}  // namespace oblanto
