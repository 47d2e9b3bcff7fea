#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "menu/model/menu_item.h"

namespace oblanto {

// Reads a picture's width over height from its header alone; none when it cannot.
using PictureAspectReader = std::function<std::optional<double>(const std::filesystem::path&)>;

// An entry over a node of this player's playlist. It does not keep the node alive: once the
// playlist is replaced the entry answers empty texts, no picture and 16/9.
class LocalMenuItem final : public MenuItem {
 public:
  LocalMenuItem(std::weak_ptr<const PlayNode> element, PictureAspectReader aspect)
      : rawElement_(std::move(element)), aspect_(std::move(aspect)) {}

  std::optional<std::string> iconURL() const override;
  std::string name() const override;
  std::string id() const override;
  std::string comment() const override;
  std::string duration() const override;
  double aspectRatio() const override;
  std::shared_ptr<const PlayNode> element() const override { return rawElement_.lock(); }

 private:
  std::weak_ptr<const PlayNode> rawElement_;
  PictureAspectReader aspect_;
};

}  // namespace oblanto
