#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace oblanto {

// Turns a pointer drag on a list into scroll-wheel events inside the player's window: each change
// scrolls, at the pointer, by the whole points the drag moved since the previous change. Main
// thread.
// Not final: QML makes its own subclass of a creatable type.
class ScrollInjector : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  using QObject::QObject;

  // A change of the drag at (x, y) in `item`, at translation (tx, ty) from where it began; answers
  // the deltas sent.
  Q_INVOKABLE QPointF change(QQuickItem* item, double x, double y, double tx, double ty);
  // The drag ended: the next one starts from 0, 0.
  Q_INVOKABLE void end();

 private:
  QPointF state_;
};

}  // namespace oblanto
