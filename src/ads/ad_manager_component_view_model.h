#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "ads/ad_manager_component_controller.h"
#include "components/component_view_model.h"

namespace oblanto {

// The component of kind "admanager": the ad slot of a slide, which shows what its content group's
// ad scheduler plays now. Pausing and resuming it pause and resume the component alone, not the
// element that plays; stopping it stops that element and lets the scheduler go. Main thread.
class AdManagerComponentViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(oblanto::AdManagerComponentController* controller READ controller CONSTANT)

 public:
  AdManagerComponentViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                              AdManagerServices services, QObject* parent = nullptr);
  ~AdManagerComponentViewModel() override;

  AdManagerComponentController* controller() const { return controller_; }

  using ComponentViewModel::stop;
  void stop(double seconds) override;

 private:
  AdManagerComponentController* controller_;
};

}  // namespace oblanto
