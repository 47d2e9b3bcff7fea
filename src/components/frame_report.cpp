#include "components/frame_report.h"

#include <QQuickItem>

#include <algorithm>
#include <utility>
#include <vector>

namespace oblanto {
namespace {

FramePreference::Reporter keyOf(const QObject* reporter) {
  return reinterpret_cast<FramePreference::Reporter>(reporter);
}

// The item's place in its tree: its index among its parent's children, and so on up to the root.
std::vector<qsizetype> placeOf(const QQuickItem* item) {
  std::vector<qsizetype> place;
  for (; item->parentItem() != nullptr; item = item->parentItem())
    place.push_back(item->parentItem()->childItems().indexOf(const_cast<QQuickItem*>(item)));
  std::reverse(place.begin(), place.end());
  return place;
}

// Items in tree order (an ancestor before what lies in it), every item before other reporters.
bool inViewOrder(FramePreference::Reporter a, FramePreference::Reporter b) {
  const auto* first = qobject_cast<const QQuickItem*>(reinterpret_cast<const QObject*>(a));
  const auto* second = qobject_cast<const QQuickItem*>(reinterpret_cast<const QObject*>(b));
  if (first == nullptr || second == nullptr) return first != nullptr && second == nullptr;
  return placeOf(first) < placeOf(second);
}

}  // namespace

FrameReport::FrameReport(QObject* parent) : QObject(parent), preference_(inViewOrder) {}

void FrameReport::report(QObject* reporter, const QRectF& frame) {
  if (reporter == nullptr) return;
  if (!watched_.contains(reporter)) {
    watched_.insert(reporter);
    connect(reporter, &QObject::destroyed, this, [this, reporter] { withdraw(reporter); });
  }
  if (preference_.report(keyOf(reporter), ScreenRect{frame.x(), frame.y(), frame.width(), frame.height()}))
    emit valueChanged();
}

void FrameReport::withdraw(QObject* reporter) {
  if (reporter == nullptr) return;
  // Only the address is used: the reporter may be in its destruction.
  if (watched_.remove(reporter)) disconnect(reporter, &QObject::destroyed, this, nullptr);
  if (preference_.withdraw(keyOf(reporter))) emit valueChanged();
}

void FrameReport::clear() {
  for (const QObject* reporter : std::as_const(watched_)) disconnect(reporter, &QObject::destroyed, this, nullptr);
  watched_.clear();
  if (preference_.clear()) emit valueChanged();
}

QRectF FrameReport::value() const {
  const ScreenRect& r = preference_.value();
  return QRectF(r.x, r.y, r.width, r.height);
}

std::optional<ScreenRect> FrameReport::reported() const {
  if (!preference_.reported()) return std::nullopt;
  return preference_.value();
}

}  // namespace oblanto
