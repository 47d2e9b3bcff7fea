/*
 * Carries out the gestures on the remote's tiles and the presses on its button bars. Placement
 * gestures read the item's properties into a TilePlacement, change that copy, write it back and
 * then call send(), which passes the item to the placement sender. Volume, play, pause, skip and
 * stop go to the hub as controls instead. The bar toggles change the touchpad state through
 * drawing_ and set the layout animation first.
 */
#include "groups/remote/remote_actions.h"

#include <QVariant>

#include "base/logging/log.h"
#include "groups/drawing/model/remote_tiles.h"
#include "groups/remote/drawing_remote.h"
#include "groups/remote/remote_hub.h"
#include "groups/remote/tile_contents.h"

namespace oblanto {
namespace {

std::string idOf(const QObject* item) { return item ? item->property("id").toString().toStdString() : std::string(); }

QList<QObject*> objectsOf(const QVariant& items) {
  // The exact type check keeps this short way for a real QList<QObject*>. Other values go through
  // toList(), where entries that hold no object are left out.
  if (items.canConvert<QList<QObject*>>() && items.metaType() == QMetaType::fromType<QList<QObject*>>())
    return items.value<QList<QObject*>>();
  QList<QObject*> out;
  for (const QVariant& item : items.toList())
    if (auto* object = item.value<QObject*>()) out.push_back(object);
  return out;
}

std::optional<FlingoType> typeOf(const QObject* item) {
  if (!item) return std::nullopt;
  return keywordCase<FlingoType>(item->property("type").toString().toStdString());
}

}  // namespace

RemoteActions::RemoteActions(RemoteHub& hub, DrawingRemote& drawing, QObject* parent)
    : QObject(parent), hub_(hub), drawing_(drawing), placements_(hub) {}

TileContents* RemoteActions::tileContents() const { return tileContents_.data(); }

void RemoteActions::setTileContents(TileContents* contents) {
  if (tileContents_ == contents) return;
  tileContents_ = contents;
  emit tileContentsChanged();
}

void RemoteActions::setComponentItems(const QVariant& items) {
  componentTiles_.setItems(objectsOf(items));
  emit itemsChanged();
}

void RemoteActions::setLineItems(const QVariant& items) {
  lineTiles_.setItems(objectsOf(items));
  emit itemsChanged();
}

void RemoteActions::bringToFront(QObject* item) {
  if (item) hub_.bringToFront(idOf(item));
}

void RemoteActions::tap(QObject* item) {
  if (!item) return;
  bringToFront(item);
  send(item);
}

void RemoteActions::doubleTap(QObject* item) {
  if (!item) return;
  bringToFront(item);
  TilePlacement p = placementOf(*item);
  toggleFullArea(p);
  // Must come before send(): the sender reads the placement from the item's properties, not from
  // p.
  setPlacement(*item, p);
  send(item);
}

bool RemoteActions::dragStep(QObject* item, bool first, double w, double h, double refX, double refY, double x,
                             double y) {
  if (!item) return false;
  TilePlacement p = placementOf(*item);
  // A refused location leaves the item unraised, unchanged and unsent.
  if (!dragTile(p, w, h, refX, refY, x, y)) return false;
  if (first) bringToFront(item);
  setPlacement(*item, p);
  send(item);
  return true;
}

double RemoteActions::pinchStep(QObject* item, double m, double last) {
  if (!item) return last;
  // A `last` that is not positive marks the first step. Starting from 1.0 makes the first ratio
  // the magnification itself.
  if (!(last > 0)) {
    bringToFront(item);
    last = 1.0;
  }
  TilePlacement p = placementOf(*item);
  // Magnifications count from the start of the pinch, so a step scales by limited / last. With
  // last 1.2, m 1.5 and no limit reached, a width of 0.4 becomes 0.4 × 1.5 / 1.2 = 0.5.
  const double limited = clampedMagnitude(p, std::abs(m), last, kMinSize, kMaxSize);
  LOG_DEBUG("Zoom: {:f} x {:f}", p.width * limited / last, p.height * limited / last);
  pinchTile(p, limited, last);
  setPlacement(*item, p);
  send(item);
  return limited;
}

// If a request is still under way, this marks the item for another one, so the resting placement
// follows.
void RemoteActions::gestureEnded(QObject* item) {
  if (item) send(item);
}

void RemoteActions::slideVolume(QObject* item, double startingValue, double dragX, double sliderWidth) {
  if (!item) return;
  const double v = sliderVolume(startingValue, dragX, sliderWidth);
  // Set on the item first, without waiting for the peer. Unlike placements, volume steps are not
  // merged: each call sends its own control.
  item->setProperty("volume", v);
  hub_.sendControl(idOf(item), "setvolume", nlohmann::json(v));
}

void RemoteActions::setLayoutAnimation(const QString& animation) {
  if (animation == layoutAnimation_) return;
  layoutAnimation_ = animation;
  emit layoutAnimationChanged();
}

void RemoteActions::toggleDrawMode() {
  // Set before the state changes: the layouts start their moves with it.
  setLayoutAnimation(QStringLiteral("linear"));
  // Both "default" and "minimized" lead to "draw". Leaving "draw" goes to "default", switches
  // drawing off and withdraws the drawings from the peer.
  if (drawing_.touchpadState() != QLatin1String("draw")) {
    drawing_.setTouchpadState(QStringLiteral("draw"));
    return;
  }
  drawing_.setDrawingActivated(false);
  drawing_.setTouchpadState(QStringLiteral("default"));
  hub_.stopFlingoedLines();
}

void RemoteActions::toggleMinimized() {
  setLayoutAnimation(QStringLiteral("default"));
  // Leaving the minimized state ends in "default", even if it was entered from "draw".
  if (drawing_.touchpadState() == QLatin1String("minimized")) {
    drawing_.setTouchpadState(QStringLiteral("default"));
    return;
  }
  drawing_.setDrawingActivated(false);
  drawing_.setTouchpadState(QStringLiteral("minimized"));
  hub_.stopFlingoedLines();
}

void RemoteActions::withdrawOrClose(QObject* selected) {
  const bool minimized = drawing_.touchpadState() == QLatin1String("minimized");
  // Taken as a copy up front, because the stop control still needs the id after the hub has
  // dropped the item.
  const std::string id = idOf(selected);
  // A selected item with an empty id counts as no selection.
  if (withdrawTap(minimized, selected != nullptr && !id.empty()) == WithdrawTap::withdrawSelection) {
    // Gone from the remote at once; a peer that is gone only fails the control.
    hub_.removeFlingoedComponent(id);
    hub_.sendControl(id, "stop", std::nullopt);
    return;
  }
  hub_.clearAll();
  hub_.setRemoteEnabled(false);
}

void RemoteActions::clearAllOnHold() { hub_.clearAll(); }

void RemoteActions::closeRemoteOnHold() { hub_.setRemoteEnabled(false); }

void RemoteActions::togglePlayPause(QObject* selected) {
  if (!playsAndPauses(typeOf(selected))) return;
  // The value before the flip picks the task: a paused item gets isPaused false and "play", a
  // playing one true and "pause".
  const bool paused = selected->property("isPaused").toBool();
  // Set before the peer answers, so the glyph changes at once.
  selected->setProperty("isPaused", !paused);
  hub_.sendControl(idOf(selected), paused ? "play" : "pause", std::nullopt);
}

void RemoteActions::skip(QObject* selected, bool forward) {
  if (!skips(typeOf(selected))) return;
  // The parameter is 10 both ways; the direction lies in the task's name alone.
  hub_.sendControl(idOf(selected), forward ? "forward" : "backward", nlohmann::json(10.0f));
}

}  // namespace oblanto
