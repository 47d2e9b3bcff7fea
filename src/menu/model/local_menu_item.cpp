/*
 * Answers a menu's questions from a playlist node that is only weakly held. Each getter locks the
 * node anew and holds it just for that call, so the texts follow the node's current state and a
 * replaced playlist yields the fallback instead of a dangling pointer.
 */
#include "menu/model/local_menu_item.h"

#include <cmath>

namespace oblanto {

std::optional<std::string> LocalMenuItem::iconURL() const {
  const auto node = rawElement_.lock();
  if (!node) return std::nullopt;
  const auto picture = node->previewPicture();
  if (!picture) return std::nullopt;
  return picture->string();
}

std::string LocalMenuItem::name() const {
  const auto node = rawElement_.lock();
  return node ? node->name() : std::string();
}

std::string LocalMenuItem::id() const {
  const auto node = rawElement_.lock();
  return node ? node->id() : std::string();
}

std::string LocalMenuItem::comment() const {
  const auto node = rawElement_.lock();
  return node ? node->comment() : std::string();
}

std::string LocalMenuItem::duration() const {
  const auto node = rawElement_.lock();
  return node ? node->calculated() : std::string();
}

double LocalMenuItem::aspectRatio() const {
  const auto node = rawElement_.lock();
  // An empty reader is tested here because calling an empty std::function throws.
  if (!node || !aspect_) return kDefaultMenuAspectRatio;
  const auto picture = node->previewPicture();
  if (!picture) return kDefaultMenuAspectRatio;
  // The result is not kept, so the reader runs on each call that finds a picture.
  const std::optional<double> ratio = aspect_(*picture);
  // A picture without a usable size is drawn as a wide card.
  if (!ratio || !std::isfinite(*ratio) || *ratio <= 0) return kDefaultMenuAspectRatio;
  return *ratio;
}

}  // namespace oblanto
