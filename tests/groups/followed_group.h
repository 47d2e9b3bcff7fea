#pragma once

// The content group a slave follows in the sync tests: one program with a looping background
// slide "bg" (sync id "sbg") and a leading main timeline m1, m2, m3 of 10 s with the sync ids
// s1, s2, s3.

#include <memory>
#include <string>

#include "support/tree_node.h"

namespace oblanto::testing {

inline std::unique_ptr<TreeNode> followedGroup() {
  auto root = std::make_unique<TreeNode>("group", PlaylistLevel::root);
  TreeNode& p = root->add("ch", PlaylistLevel::channel).add("p", PlaylistLevel::program);
  TreeNode& bg = p.add("p-bg", PlaylistLevel::timeline);
  bg.setMode(PlaybackType::loop);
  bg.add("bg", PlaylistLevel::slide).setCalculated("60").setSyncId("sbg");
  TreeNode& main = p.add("p-main", PlaylistLevel::timeline);
  main.setLeading();
  for (int i = 1; i <= 3; ++i)
    main.add("m" + std::to_string(i), PlaylistLevel::slide).setCalculated("10").setSyncId("s" + std::to_string(i));
  return root;
}

}  // namespace oblanto::testing
