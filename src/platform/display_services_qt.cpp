/*
 * Turns Qt's screen signals into change reports made of a numeric display id and flags. The
 * constructor watches the screens already present, then follows additions, removals and changes of
 * the primary screen. The last geometry of each watched screen is kept, so that a change can be
 * told apart as a move, a resize or both.
 */
#include "platform/display_services_qt.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace oblanto {

QtDisplayServices::QtDisplayServices(QObject* parent) : QObject(parent) {
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    watch(screen);
    report(idOf(screen->name()), display_change::kAdd);
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) {
    // Only the geometry goes; the name keeps its number, so a screen plugged in again reports
    // under its old id.
    geometries_.erase(screen);
    report(idOf(screen->name()), display_change::kRemove);
  });
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
    if (screen) report(idOf(screen->name()), display_change::kSetMain);
  });
}

void QtDisplayServices::watch(QScreen* screen) {
  idOf(screen->name());
  geometries_[screen] = screen->geometry();
  connect(screen, &QScreen::geometryChanged, this, [this, screen](const QRect& geometry) {
    const QRect before = geometries_[screen];
    geometries_[screen] = geometry;
    std::uint32_t flags = 0;
    // From 0,0 at 1920x1080 to 1920,0 at 2560x1440 sets both flags in one report.
    if (geometry.topLeft() != before.topLeft()) flags |= display_change::kMoved;
    if (geometry.size() != before.size()) flags |= display_change::kSetMode;
    if (flags) report(idOf(screen->name()), flags);
  });
}

std::uint32_t QtDisplayServices::idOf(const QString& name) {
  auto [it, added] = ids_.try_emplace(name, nextId_);
  if (added) ++nextId_;
  return it->second;
}

void QtDisplayServices::report(std::uint32_t id, std::uint32_t flags) {
  // After Qt has brought its screen list up to date.
  QTimer::singleShot(0, this, [this, id, flags] {
    // The handler is looked up when the timer fires, so one set after the change still gets it.
    if (handler_) handler_(id, flags);
  });
}

std::vector<ScreenRect> QtDisplayServices::screens() const {
  std::vector<ScreenRect> result;
  QList<QScreen*> list = QGuiApplication::screens();
  // The primary screen first, the others in Qt's order.
  if (QScreen* primary = QGuiApplication::primaryScreen(); primary && list.removeOne(primary)) list.prepend(primary);
  for (QScreen* screen : list) {
    const QRect g = screen->geometry();
    result.push_back({double(g.x()), double(g.y()), double(g.width()), double(g.height())});
  }
  return result;
}

}  // namespace oblanto
