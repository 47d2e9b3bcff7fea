#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include "menu/model/scroll_drag.h"

namespace oblanto {

// The drag-to-scroll state of one view: each step of a pointer drag gives the deltas to scroll the
// view under the pointer by; the view delivers them inside the player.
// Not final: QML makes its own subclass of a creatable type.
class ScrollGesture : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Which log lines the steps write: "overview", "channelMenu", "menuBar", "listView",
  // "thumbnailStrip" or none.
  Q_PROPERTY(QString logAs READ logAs WRITE setLogAs NOTIFY logAsChanged)

 public:
  using QObject::QObject;

  // Whether a press moved by (tx, ty) is a drag, and so no tap.
  Q_INVOKABLE bool isDrag(double tx, double ty) const;
  // A change of the drag at translation (tx, ty) from where it began.
  Q_INVOKABLE QPointF change(double tx, double ty);
  Q_INVOKABLE void end();
  // The grid's own drag: whether a move to (x, y) scrolls, given where it was pressed; logs the
  // scroll it sends.
  Q_INVOKABLE bool gridStep(double pressX, double pressY, double x, double y);

  QString logAs() const { return logAs_; }
  void setLogAs(const QString& v);

 signals:
  void logAsChanged();

 private:
  ScrollState state_;
  QString logAs_;
};

}  // namespace oblanto
