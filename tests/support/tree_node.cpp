/*
 * Links each new child to its parent and works out validity by recursing from a node towards its
 * slides.
 */
#include "support/tree_node.h"

namespace oblanto::testing {

TreeNode::TreeNode(std::string id, PlaylistLevel level) : id_(std::move(id)), name_(id_), level_(level) {}

TreeNode& TreeNode::add(std::string id, PlaylistLevel level) {
  auto node = std::make_unique<TreeNode>(std::move(id), level);
  node->parent_ = this;
  children_.push_back(std::move(node));
  return *children_.back();
}

bool TreeNode::isValid(TimePoint now) const {
  if (level_ == PlaylistLevel::program) {
    const PlayNode* main = sibling(Timeline::main);
    return main != nullptr && main->isValid(now);
  }
  // A slide without a window is valid at any time.
  if (level_ == PlaylistLevel::slide) return !validity_ || validity_(now);
  for (const auto& c : children_) {
    if (c->isValid(now)) return true;
  }
  // A node without children ends here and is invalid.
  return false;
}

}  // namespace oblanto::testing
