/*
 * Builds the ad slot's model around a controller that takes this model as its parent; a stop goes
 * to the controller first, then to the component itself.
 */
#include "ads/ad_manager_component_view_model.h"

#include "core/main_thread.h"

namespace oblanto {

// Base and controller both need content and ref, so neither is moved.
AdManagerComponentViewModel::AdManagerComponentViewModel(std::shared_ptr<ContentType> content, ContentRef ref,
                                                         PlayControl& control, AdManagerServices services,
                                                         QObject* parent)
    : ComponentViewModel(content, ref, control, parent),
      controller_(new AdManagerComponentController(content, ref, control, std::move(services), this)) {}

AdManagerComponentViewModel::~AdManagerComponentViewModel() = default;

void AdManagerComponentViewModel::stop(double seconds) {
  runOnMainSync([this, seconds] { controller_->stop(seconds); });
  ComponentViewModel::stop(seconds);
}

}  // namespace oblanto
