#pragma once

#include <functional>

#include "ads/ad_manager_services.h"
#include "factory/default_component_factory.h"

namespace oblanto {

class AdScheduler;

// What the ad slot makes its elements with: the player's image, video (through the factory's
// player), sound, document, nested playlist and VAST models, and the scheduler that `find` gives
// for a content group.
AdManagerServices adManagerModels(const DefaultComponentFactory& factory,
                                  std::function<AdScheduler*(const std::string&)> find);

// Sets the factory to make ad slots with those models.
void makeAdSlotsWith(DefaultComponentFactory& factory, std::function<AdScheduler*(const std::string&)> find);

}  // namespace oblanto
