#pragma once

#include <string>
#include <utility>

#include "playback/model/play_node.h"

namespace oblanto::testing {

// A node built in code with no children: a slide unless told otherwise (a program, channel or root
// for the lookups that walk up from a slide). No playback options, always valid.
class LeafNode : public PlayNode {
 public:
  explicit LeafNode(std::string id, PlaylistLevel level = PlaylistLevel::slide, const PlayNode* parent = nullptr)
      : id_(std::move(id)), level_(level), parent_(parent) {}

  const std::string& id() const override { return id_; }
  const std::string& name() const override { return id_; }
  const std::string& syncId() const override { return empty_; }
  const std::string& rfid() const override { return empty_; }
  std::optional<PlaylistLevel> type() const override { return level_; }
  const PlayNode* parent() const override { return parent_; }
  std::size_t childCount() const override { return 0; }
  const PlayNode* child(std::size_t) const override { return nullptr; }
  PlaybackType mode() const override { return PlaybackType::next; }
  bool leading() const override { return false; }
  bool random() const override { return false; }
  std::string calculated() const override { return "infinite"; }
  bool isValid(TimePoint) const override { return true; }

 private:
  std::string id_, empty_;
  PlaylistLevel level_;
  const PlayNode* parent_;
};

}  // namespace oblanto::testing
