#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "groups/remote/placement_sender.h"
#include "groups/remote/tile_contents.h"
#include "groups/remote/tile_stack.h"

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
  // What the tiles draw their drawings and thumbnails with; none draws neither.
  Q_PROPERTY(oblanto::TileContents* tileContents READ tileContents NOTIFY tileContentsChanged)
  // The tiles of the handed-over items and of the drawings, made from the lists the views give.
  Q_PROPERTY(oblanto::TileStack* componentTiles READ componentTiles CONSTANT)
  Q_PROPERTY(oblanto::TileStack* lineTiles READ lineTiles CONSTANT)
  Q_PROPERTY(QVariant componentItems READ componentItems WRITE setComponentItems NOTIFY itemsChanged)
  Q_PROPERTY(QVariant lineItems READ lineItems WRITE setLineItems NOTIFY itemsChanged)
  // The animation the layouts change in after a toggle of the bars: "linear" for the draw toggle,
  // "default" for the minimise arrow; "" before either, when a change is not animated.
  Q_PROPERTY(QString layoutAnimation READ layoutAnimation NOTIFY layoutAnimationChanged)

 public:
  static constexpr double kMinSize = 0.35;
  static constexpr double kMaxSize = 3.0;

  RemoteActions(RemoteHub& hub, DrawingRemote& drawing, QObject* parent = nullptr);

  QObject* placements() { return &placements_; }
  TileContents* tileContents() const;
  TileStack* componentTiles() { return &componentTiles_; }
  TileStack* lineTiles() { return &lineTiles_; }
  // A list of items as QML gives it: a list of objects or of variants holding them.
  QVariant componentItems() const { return QVariant::fromValue(componentTiles_.items()); }
  void setComponentItems(const QVariant& items);
  QVariant lineItems() const { return QVariant::fromValue(lineTiles_.items()); }
  QString layoutAnimation() const { return layoutAnimation_; }
  void setLineItems(const QVariant& items);
  void setTileContents(TileContents* contents);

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

 signals:
  void tileContentsChanged();
  void itemsChanged();
  void layoutAnimationChanged();

 private:
  void send(QObject* item) { placements_.send(item); }
  void setLayoutAnimation(const QString& animation);

  RemoteHub& hub_;
  DrawingRemote& drawing_;
  PlacementSender placements_;
  QPointer<TileContents> tileContents_;
  TileStack componentTiles_;
  TileStack lineTiles_;
  QString layoutAnimation_;
};

}  // namespace oblanto
