#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "groups/remote/placement_sender.h"

namespace oblanto {

class DrawingRemote;
class RemoteHub;

// What the remote's tiles and button bars do to the handed-over items and the hub. An item is an
// object with the properties "id", "type" ("video", "line", …), "x", "y", "width", "height",
// "mirrorX", "mirrorY", "volume" and "isPaused"; every change of a placement goes to the
// peer through the placement sender, one pair in flight per item. Main thread.
class RemoteActions final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The remote is made with the hub.")
  Q_PROPERTY(QObject* placements READ placements CONSTANT)

 public:
  static constexpr double kMinSize = 0.35;
  static constexpr double kMaxSize = 3.0;

  RemoteActions(RemoteHub& hub, DrawingRemote& drawing, QObject* parent = nullptr);

  QObject* placements() { return &placements_; }

  // Tiles.
  Q_INVOKABLE void bringToFront(QObject* item);
  Q_INVOKABLE void tap(QObject* item);
  Q_INVOKABLE void doubleTap(QObject* item);
  // A step of a drag at (x, y) in an area of w × h points from the reference (the last accepted
  // location, or the start): false when the location lies outside the area and was ignored.
  Q_INVOKABLE bool dragStep(QObject* item, bool first, double w, double h, double refX, double refY, double x,
                            double y);
  // A pinch step of magnification m after `last` (0 on the first step): answers the limited
  // magnification, the next step's `last`.
  Q_INVOKABLE double pinchStep(QObject* item, double m, double last);
  // The end of a drag or a pinch.
  Q_INVOKABLE void gestureEnded(QObject* item);
  // The slider: the volume from the press's value and the drag, sent as "setvolume".
  Q_INVOKABLE void slideVolume(QObject* item, double startingValue, double dragX, double sliderWidth);

  // Button bars.
  Q_INVOKABLE void toggleDrawMode();
  Q_INVOKABLE void toggleMinimized();
  // Withdraws the selection outside the minimized layout; else clears all and closes the remote.
  Q_INVOKABLE void withdrawOrClose(QObject* selected);
  Q_INVOKABLE void clearAllOnHold();
  Q_INVOKABLE void closeRemoteOnHold();
  Q_INVOKABLE void togglePlayPause(QObject* selected);
  Q_INVOKABLE void skip(QObject* selected, bool forward);

 private:
  void send(QObject* item) { placements_.send(item); }

  RemoteHub& hub_;
  DrawingRemote& drawing_;
  PlacementSender placements_;
};

}  // namespace oblanto
