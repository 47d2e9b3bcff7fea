#pragma once

#include <memory>
#include <string>

#include "support/tree_node.h"

namespace oblanto::testing {

inline ContentRef image(std::string id, std::string name) {
  ContentRef c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.kind = "image";
  return c;
}

// Adds a timeline with slides "<prefix>1".."<prefix>n" of the given seconds each.
inline TreeNode& addTimeline(TreeNode& program, const std::string& id, int slides, const char* seconds,
                             bool leading = false, PlaybackType mode = PlaybackType::next) {
  TreeNode& timeline = program.add(id, PlaylistLevel::timeline);
  timeline.setLeading(leading).setMode(mode);
  for (int i = 1; i <= slides; ++i) {
    timeline.add(id + "-s" + std::to_string(i), PlaylistLevel::slide)
        .setCalculated(seconds)
        .addContent(image(id + "-s" + std::to_string(i) + "-c1", "image " + std::to_string(i)));
  }
  return timeline;
}

// root "group" > channel "ch1" > programs "p1" (main 3 x 10 s, foreground 2 x 15 s, background
// 1 x 60 s looping) and "p2" (main 2 x 5 s); channel "ch2" > program "p3" (main 2 x 7 s).
inline std::unique_ptr<TreeNode> sampleGroup() {
  auto root = std::make_unique<TreeNode>("group", PlaylistLevel::root);
  TreeNode& ch1 = root->add("ch1", PlaylistLevel::channel);
  TreeNode& p1 = ch1.add("p1", PlaylistLevel::program);
  addTimeline(p1, "p1-bg", 1, "60", false, PlaybackType::loop);
  addTimeline(p1, "p1-main", 3, "10", true);
  addTimeline(p1, "p1-fg", 2, "15");
  TreeNode& p2 = ch1.add("p2", PlaylistLevel::program);
  addTimeline(p2, "p2-main", 2, "5", true);
  TreeNode& ch2 = root->add("ch2", PlaylistLevel::channel);
  TreeNode& p3 = ch2.add("p3", PlaylistLevel::program);
  addTimeline(p3, "p3-main", 2, "7", true);
  return root;
}

}  // namespace oblanto::testing
