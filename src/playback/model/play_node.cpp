/*
 * Implements the tree searches and layer lookups that need nothing but the virtual node interface.
 * The three find methods share one recursive search and differ in the text they compare. Layers
 * are positions relative to a program's leading child, and timelineOf reverses that lookup by
 * trying the layers.
 */
#include "playback/model/play_node.h"

namespace oblanto {
namespace {

template <class Get>
const PlayNode* search(const PlayNode& node, std::string_view value, Get get) {
  // Testing the node before its children makes an ancestor win when a value occurs twice.
  if (get(node) == value) return &node;
  for (std::size_t i = 0; i < node.childCount(); ++i) {
    if (const PlayNode* child = node.child(i)) {
      if (const PlayNode* hit = search(*child, value, get)) return hit;
    }
  }
  return nullptr;
}

}  // namespace

const PlayNode* PlayNode::sibling(Timeline layer) const {
  const std::size_t count = childCount();
  for (std::size_t i = 0; i < count; ++i) {
    const PlayNode* c = child(i);
    if (c == nullptr || !c->leading()) continue;
    // A raw value of 1 means the leading child itself, 0 the one before it and 2 the one after.
    // Signed arithmetic lets 0 + 0 - 1 become -1 and fail the range check instead of wrapping to a
    // huge index.
    const long target = static_cast<long>(i) + rawValue(layer) - 1;
    if (target < 0 || target >= static_cast<long>(count)) return nullptr;
    return child(static_cast<std::size_t>(target));
  }
  return nullptr;
}

const PlayNode* PlayNode::findGroup(std::string_view id) const {
  return search(*this, id, [](const PlayNode& n) -> const std::string& { return n.id(); });
}

const PlayNode* PlayNode::findGroupBySyncId(std::string_view syncId) const {
  return search(*this, syncId, [](const PlayNode& n) -> const std::string& { return n.syncId(); });
}

const PlayNode* PlayNode::findGroupByName(std::string_view name) const {
  return search(*this, name, [](const PlayNode& n) -> const std::string& { return n.name(); });
}

std::optional<Timeline> timelineOf(const PlayNode& slide) {
  const PlayNode* timeline = slide.parent();
  if (timeline == nullptr) return std::nullopt;
  const PlayNode* program = timeline->parent();
  if (program == nullptr) return std::nullopt;
  for (Timeline layer : {Timeline::main, Timeline::foreground, Timeline::background}) {
    // Compares addresses, not ids, so a timeline outside the three layer positions gives no layer.
    if (program->sibling(layer) == timeline) return layer;
  }
  return std::nullopt;
}

}  // namespace oblanto
