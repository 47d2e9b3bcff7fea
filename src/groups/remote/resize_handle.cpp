/*
 * Turns the positions of a drag into resizing steps on an item. change() gets the whole drag each
 * time, takes off what earlier calls used and gives the rest to handleDrag, which may alter both
 * the placement and the corner. end() has to close each drag.
 */
#include "groups/remote/resize_handle.h"

#include <array>

#include "groups/remote/placement_sender.h"

namespace oblanto {
namespace {

// In the order of ResizePoint, as mode() and setMode() convert by index.
constexpr std::array<const char*, 4> kCorners{"topLeft", "topRight", "bottomLeft", "bottomRight"};

}  // namespace

QString ResizeHandle::mode() const { return QString::fromLatin1(kCorners[static_cast<std::size_t>(mode_)]); }

void ResizeHandle::setMode(const QString& mode) {
  for (std::size_t i = 0; i < kCorners.size(); ++i) {
    if (mode == QLatin1String(kCorners[i]) && mode_ != static_cast<ResizePoint>(i)) {
      mode_ = static_cast<ResizePoint>(i);
      emit modeChanged();
    }
  }
}

void ResizeHandle::setObject(QObject* object) {
  if (object == object_) return;
  object_ = object;
  emit objectChanged();
}

QObject* ResizeHandle::placements() const { return sender_; }

void ResizeHandle::setPlacements(QObject* placements) {
  // An object of another type becomes null here; steps then still resize the item but send
  // nothing.
  auto* s = qobject_cast<PlacementSender*>(placements);
  if (s == sender_) return;
  sender_ = s;
  emit placementsChanged();
}

void ResizeHandle::change(double startX, double startY, double x, double y) {
  // Start minus current, so moves left or up are positive. From x 100 to 90 gives 10; going on to
  // 85 gives 15, of which 5 is new.
  const QPointF d(startX - x, startY - y);
  const QPointF v = d - alreadySend_;
  // Noted before the early returns, so movement in an ignored step is spent and not added to the
  // next.
  alreadySend_ = d;
  if (!object_) return;
  TilePlacement placement = placementOf(*object_);
  const ResizePoint before = mode_;
  const HandleStep step = handleDrag(placement, mode_, geometryWidth_, geometryHeight_, v.x(), v.y());
  if (step == HandleStep::ignored) return;
  setPlacement(*object_, placement);
  if (mode_ != before) emit modeChanged();
  if (step == HandleStep::resized && sender_) sender_->send(object_);
}

// Without the reset, a drag after one that ended at 15 would turn a first offset of 2 into -13.
void ResizeHandle::end() { alreadySend_ = QPointF(); }

}  // namespace oblanto
