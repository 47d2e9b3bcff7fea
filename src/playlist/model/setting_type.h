#pragma once

// A settings entry of a node; the player reads the first one of a program as the reference
// (design) resolution of its text and VAST components.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playlist/model/playlist_level.h"

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct ResolutionType {
  float width = 0;
  float height = 0;
  std::string mediatype;

  static ResolutionType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const ResolutionType&, const ResolutionType&) = default;
};

struct SettingType {
  std::string type;
  ResolutionType resolution;

  static SettingType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const SettingType&, const SettingType&) = default;
};

struct ReferenceResolution {
  double width = 1920;
  double height = 1080;
  friend bool operator==(const ReferenceResolution&, const ReferenceResolution&) = default;
};

// The node whose settings give the reference resolution: walk up from the node that holds a
// component (itself included) to the first node at level program, or to the top of the tree.
// For the VAST component (programOnly) a top that is no program counts as none.
// Node needs `parent` (std::weak_ptr<Node>), `type` (std::optional<PlaylistLevel>) and
// `settings` (std::optional<std::vector<SettingType>>).
template <typename Node>
std::optional<ResolutionType> referenceResolutionEntry(const Node* start, bool programOnly) {
  const Node* node = start;
  std::shared_ptr<Node> keep;
  while (node && node->type != PlaylistLevel::program) {
    auto parent = node->parent.lock();
    if (!parent) break;
    keep = parent;
    node = keep.get();
  }
  if (!node || (programOnly && node->type != PlaylistLevel::program)) return std::nullopt;
  if (!node->settings || node->settings->empty()) return std::nullopt;
  return node->settings->front().resolution;
}

// Text and HTML-text components: 1920 x 1080 unless a settings entry says otherwise.
template <typename Node>
ReferenceResolution referenceResolution(const Node* start) {
  if (auto entry = referenceResolutionEntry(start, false))
    return {static_cast<double>(entry->width), static_cast<double>(entry->height)};
  return {};
}

// VAST components: the aspect ratio width / height of their program's entry, else 16 : 9.
template <typename Node>
double referenceAspectRatio(const Node* start) {
  if (auto entry = referenceResolutionEntry(start, true); entry && entry->height != 0)
    return static_cast<double>(entry->width) / static_cast<double>(entry->height);
  return 16.0 / 9.0;
}

}  // namespace oblanto
