#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <map>

#include "platform/display_services.h"

class QScreen;

namespace oblanto {

// Screens as Qt sees them (under X11 the RandR outputs or monitors). Reports a screen added,
// removed, moved, changed in size, or made the primary screen. A display's id is the number it
// was given when first seen in this process (1, 2, ...), kept for its name.
class QtDisplayServices final : public QObject, public DisplayServices {
  Q_OBJECT
 public:
  explicit QtDisplayServices(QObject* parent = nullptr);

  std::vector<ScreenRect> screens() const override;
  void setChangeHandler(ChangeHandler handler) override { handler_ = std::move(handler); }

 private:
  void watch(QScreen* screen);
  std::uint32_t idOf(const QString& name);
  void report(std::uint32_t id, std::uint32_t flags);

  ChangeHandler handler_;
  std::map<QString, std::uint32_t> ids_;
  std::map<QScreen*, QRect> geometries_;
  std::uint32_t nextId_ = 1;
};

}  // namespace oblanto
