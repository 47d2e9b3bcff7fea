#pragma once

#include <memory>
#include <optional>
#include <string>

#include "playback/model/play_node.h"

namespace oblanto {

// One entry of a menu, whatever the menu lists: its picture, texts and the aspect of its picture.
class MenuItem {
 public:
  virtual ~MenuItem() = default;
  // A local file path or an address; none without a picture.
  virtual std::optional<std::string> iconURL() const = 0;
  virtual std::string name() const = 0;
  virtual std::string id() const = 0;
  virtual std::string comment() const = 0;
  virtual std::string duration() const = 0;
  // Width divided by height of the picture.
  virtual double aspectRatio() const = 0;
  // The node of this player's playlist that the entry stands for, while it lives; none for the
  // entries of another player.
  virtual std::shared_ptr<const PlayNode> element() const { return nullptr; }
};

// The aspect of a picture that cannot be read.
inline constexpr double kDefaultMenuAspectRatio = 16.0 / 9.0;

}  // namespace oblanto
