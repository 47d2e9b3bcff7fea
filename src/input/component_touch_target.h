#pragma once

#include <QPointer>

#include "components/component_view_model.h"
#include "input/model/touch_seams.h"

namespace oblanto {

// A shown component as the TUIO gestures move and tap it; does nothing once the component is gone.
class ComponentTouchTarget final : public TouchTarget {
 public:
  explicit ComponentTouchTarget(ComponentViewModel& model) : model_(&model), identity_(&model) {}

  const void* identity() const override { return identity_; }
  std::string description() const override;
  bool draggable() const override;
  bool isWebPage() const override;
  TouchPlacement placement() const override;
  void setPlacement(const TouchPlacement& placement, std::chrono::milliseconds animation) override;
  void touchDown(ScreenPoint at) override;
  void touchMoved(ScreenPoint to) override;
  void touchUp(ScreenPoint at) override;
  void tap(ScreenPoint at) override;
  void bringToFront() override;
  bool handOverIfOffScreen() override;

 private:
  QPointer<ComponentViewModel> model_;
  const void* identity_;
};

}  // namespace oblanto
