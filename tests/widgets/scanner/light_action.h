#pragma once

#include <string>
#include <utility>
#include <vector>

#include "playlist/model/content/event_listeners.h"

namespace oblanto::testing {

// One action of a "scancolor" listener, its method's params in order.
inline EventAction lightAction(std::string target, std::string method, std::vector<EventAction::Param> params) {
  EventAction a;
  a.target.type = std::move(target);
  a.target.name = "light";
  a.method.type = std::move(method);
  a.method.params = EventAction::Params{std::move(params)};
  return a;
}

}  // namespace oblanto::testing
