/*
 * Builds a small, fixed pair of playlist trees for menu tests. The constructor fills both roots
 * through one helper that derives child ids and names from the program's id, so tests can look
 * nodes up by predictable ids.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "menu/model/menu_control.h"
#include "support/tree_node.h"

namespace oblanto::testing {

// Two playlists: "g1" > "ch1" (programs "p1" with leading "p1-main" of three slides and a second
// timeline, "p2" without a leading timeline) and "ch2" > "p3"; "g2" > "ch3" > "p4".
inline std::shared_ptr<TreeNode> menuGroup(const std::string& prefix) {
  auto root = std::make_shared<TreeNode>(prefix, PlaylistLevel::root);
  root->setName(prefix + " root");
  return root;
}

inline TreeNode& addProgram(TreeNode& channel, const std::string& id, int slides, bool leading = true) {
  TreeNode& program = channel.add(id, PlaylistLevel::program);
  program.setName(id + " name");
  // The background timeline is added before the main one, so the leading timeline is never simply
  // the program's first child.
  TreeNode& other = program.add(id + "-bg", PlaylistLevel::timeline);
  other.add(id + "-bg-s1", PlaylistLevel::slide).setName(id + " bg slide");
  TreeNode& main = program.add(id + "-main", PlaylistLevel::timeline);
  main.setLeading(leading);
  for (int i = 1; i <= slides; ++i) {
    // Slide ids leave out "-main": "p1" with three slides gives "p1-s1" to "p1-s3" under
    // "p1-main".
    main.add(id + "-s" + std::to_string(i), PlaylistLevel::slide).setName(id + " slide " + std::to_string(i));
  }
  return program;
}

struct MenuTrees {
  std::shared_ptr<TreeNode> g1 = menuGroup("g1");
  std::shared_ptr<TreeNode> g2 = menuGroup("g2");
  MenuTrees() {
    TreeNode& ch1 = g1->add("ch1", PlaylistLevel::channel);
    ch1.setName("ch1 name");
    addProgram(ch1, "p1", 3);
    addProgram(ch1, "p2", 2, false);
    TreeNode& ch2 = g1->add("ch2", PlaylistLevel::channel);
    ch2.setName("ch2 name");
    addProgram(ch2, "p3", 1);
    TreeNode& ch3 = g2->add("ch3", PlaylistLevel::channel);
    addProgram(ch3, "p4", 2);
  }
  MenuControl::Roots roots() const { return {g1, g2}; }
  TreeNode& node(const std::string& id) const {
    // The id must exist in one of the trees, because the result is dereferenced unchecked; g1 is
    // searched first.
    const PlayNode* hit = g1->findGroup(id);
    if (hit == nullptr) hit = g2->findGroup(id);
    return const_cast<TreeNode&>(static_cast<const TreeNode&>(*hit));
  }
};

}  // namespace oblanto::testing
