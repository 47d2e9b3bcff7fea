#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

#include "core/model/clock.h"

namespace oblanto {

class ComponentViewModel;

// The time one component view is on screen. When it leaves, a component whose content has a
// customer reference (and is no dynamic, vast or admanager component, which log their own media)
// reports its play to the controller's play recorder: the proof-of-play row.
class ComponentAppearance : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* component READ component WRITE setComponent NOTIFY componentChanged)

 public:
  explicit ComponentAppearance(QObject* parent = nullptr);
  ~ComponentAppearance() override;

  QObject* component() const;
  void setComponent(QObject* component);

  // The view came on screen / left it. A second call of either changes nothing.
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void disappeared();

  // Makes ComponentAppearance known to QML as Oblanto.ComponentModels 1.0.
  static void registerType();

 signals:
  void componentChanged();

 private:
  QPointer<ComponentViewModel> model_;
  std::optional<TimePoint> start_;
};

}  // namespace oblanto
