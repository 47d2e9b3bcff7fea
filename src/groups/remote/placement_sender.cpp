/*
 * Reads and writes placements as object properties and sends them to the peer. items_ has an entry
 * for each id with a request under way; send() only marks such an entry, and the request's
 * callback removes it and starts once more if it was marked.
 */
#include "groups/remote/placement_sender.h"

#include <QVariant>

#include "groups/remote/remote_hub.h"

namespace oblanto {

TilePlacement placementOf(const QObject& item) {
  TilePlacement p;
  p.x = item.property("x").toDouble();
  p.y = item.property("y").toDouble();
  p.width = item.property("width").toDouble();
  p.height = item.property("height").toDouble();
  p.mirror.width = item.property("mirrorX").toDouble();
  p.mirror.height = item.property("mirrorY").toDouble();
  return p;
}

void setPlacement(QObject& item, const TilePlacement& p) {
  const TilePlacement old = placementOf(item);
  if (old.x != p.x) item.setProperty("x", p.x);
  if (old.y != p.y) item.setProperty("y", p.y);
  if (old.width != p.width) item.setProperty("width", p.width);
  if (old.height != p.height) item.setProperty("height", p.height);
  if (old.mirror.width != p.mirror.width) item.setProperty("mirrorX", p.mirror.width);
  if (old.mirror.height != p.mirror.height) item.setProperty("mirrorY", p.mirror.height);
}

PlacementSender::PlacementSender(RemoteHub& hub, QObject* parent) : QObject(parent), hub_(hub) {}

void PlacementSender::send(QObject* item) {
  if (!item) return;
  const std::string id = item->property("id").toString().toStdString();
  // Three sends during one running request lead to one more request, not three, because each just
  // sets the same flag.
  if (auto it = items_.find(id); it != items_.end()) {
    it->second.item = item;
    it->second.again = true;
    return;
  }
  start(id, item);
}

void PlacementSender::start(const std::string& id, QObject* item) {
  // Stored before the hub call, so a callback that runs inside that call still finds its entry.
  items_[id] = Pending{item, false};
  QPointer<PlacementSender> self(this);
  hub_.sendPositionAndMirror(id, placementOf(*item), [self, id] {
    if (!self) return;
    auto it = self->items_.find(id);
    if (it == self->items_.end()) return;
    // Copied because the erase destroys the entry, and erased first because start() puts a new one
    // under the same id. An item destroyed meanwhile is null here and is not sent again.
    const Pending pending = it->second;
    self->items_.erase(it);
    if (pending.again && pending.item) self->start(id, pending.item);
  });
}

}  // namespace oblanto
