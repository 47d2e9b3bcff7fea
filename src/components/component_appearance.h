#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "base/model/clock.h"

namespace oblanto {

class ComponentViewModel;

// The time one component view is on screen. When it leaves, a component whose content has a
// customer reference (and is no dynamic, vast or admanager component, which log their own media)
// reports its play to the controller's play recorder: the proof-of-play row. A VIOOH component
// reports its own play besides those of the ads it showed.
class ComponentAppearance : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_MOC_INCLUDE("components/component_view_model.h")
  Q_PROPERTY(oblanto::ComponentViewModel* component READ component WRITE setComponent NOTIFY componentChanged)
  // The component whose view shows this one (an ad manager, a dynamic or VIOOH component): its
  // media are made without a slide of their own, and their content's slide is the host's.
  Q_PROPERTY(oblanto::ComponentViewModel* host READ host WRITE setHost NOTIFY hostChanged)

 public:
  explicit ComponentAppearance(QObject* parent = nullptr);
  ~ComponentAppearance() override;

  ComponentViewModel* component() const;
  void setComponent(ComponentViewModel* component);
  ComponentViewModel* host() const;
  void setHost(ComponentViewModel* host);

  // The view came on screen / left it. A second call of either changes nothing.
  Q_INVOKABLE void appeared();
  // The view came on screen at its model's start date, which its owner has just stamped (a switch
  // made a frame ahead, to reach the screen at its date).
  Q_INVOKABLE void appearedAtStartDate();
  Q_INVOKABLE void disappeared();

 signals:
  void componentChanged();
  void hostChanged();

 private:
  QPointer<ComponentViewModel> model_;
  QPointer<ComponentViewModel> host_;
  std::optional<TimePoint> start_;
};

}  // namespace oblanto
