/*
 * Brings up a running play control over one sample tree, so that menu tests can inspect entries
 * and tap them without a view. The constructor does the whole start; afterwards entry() and
 * tapLevel() each build a new level menu on that control, and the sounds it plays collect in
 * `sounds` for the test to read.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/settings/settings.h"
#include "core/volume/volume_state.h"
#include "menu/model/menu_settings.h"
#include "menu/play_control_menu.h"
#include "playback/fixture_trees.h"
#include "playback/playback_harness.h"

namespace oblanto::testing {

// The cast drops const so that a test can still edit a tree under construction. The result of
// findGroup is dereferenced unchecked, so `id` must be in the tree.
inline TreeNode& nodeOf(std::unique_ptr<TreeNode>& root, const std::string& id) {
  return const_cast<TreeNode&>(static_cast<const TreeNode&>(*root->findGroup(id)));
}

// A player over the sample group whose interface sounds are written down.
struct MenuPlayer {
  explicit MenuPlayer(std::function<void(std::unique_ptr<TreeNode>&)> change = {}, bool enabled = true) {
    settings::onScreenMenuEnabled.set(enabled);
    h.addGroup("g", [change] {
      auto root = sampleGroup();
      nodeOf(root, "p1-main-s2").setName("Second");
      if (change) change(root);
      return root;
    });
    auto env = h.environment();
    env.volumeState = &volume;
    // The callback keeps `this`, and the line above keeps the address of `volume`, so a player
    // must stay where it was built.
    env.playSound = [this](const std::string& sound, float) { sounds.push_back(sound); };
    h.control = std::make_unique<MainPlayControl>(env);
    h.driver = std::make_unique<HeadlessSlideDriver>(*h.control);
    h.control->start();
    h.timers.runDue();
  }
  MainPlayControl& c() { return *h.control; }
  MenuState& state() { return h.control->menuState(); }
  const PlayNode* node(const std::string& id) { return h.control->findGroup(id); }
  // The entry of a level menu at `level` that stands for `id`.
  std::shared_ptr<const MenuItem> entry(const std::string& level, const std::string& id) {
    MenuSettings menu(*node(level), PlayControlMenu::of(c()), nullptr);
    for (const auto& item : menu.items)
      if (item->id() == id) return item;
    // A found entry is shared, so it outlives the local menu; null means not listed.
    return nullptr;
  }
  void tapLevel(const std::string& level, const std::string& id) {
    MenuSettings menu(*node(level), PlayControlMenu::of(c()), nullptr);
    for (const auto& item : menu.items)
      if (item->id() == id) return menu.tapAction(*item);
    ADD_FAILURE() << id << " is not listed at " << level;
  }

  VolumeState volume;  // outlives the control that reads it
  PlaybackHarness h;
  std::vector<std::string> sounds;
};

}  // namespace oblanto::testing
