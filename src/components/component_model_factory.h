#pragma once

#include <memory>
#include <optional>

#include "base/model/content_mode.h"
#include "playback/playback_component.h"

namespace oblanto {

class ComponentViewModel;
class ContentType;
class PlayNode;

// Makes a component's model from a content record of its own, outside a slide's component list:
// what the hand-over puts in its layers and containers, and the remote's tiles draw. The framework
// names it so that those reach every kind without knowing one; the player's factory, above the
// kinds, is what stands behind it.
class ComponentModelFactory : public ComponentFactory {
 public:
  // `slide` is the slide the component plays on, none outside one; `mode` how scaled media fill
  // their frame where the content record does not say.
  virtual std::unique_ptr<ComponentViewModel> make(std::shared_ptr<ContentType> content, const ContentRef& ref,
                                                   PlayControl& control, const PlayNode* slide,
                                                   std::optional<ContentMode> mode) = 0;
};

}  // namespace oblanto
