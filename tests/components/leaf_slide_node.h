#pragma once

#include <string>
#include <utility>

#include "playback/model/play_node.h"

namespace oblanto::testing {

// What every slide built in code for these tests shares: a slide of its own id, with no parent,
// no children and no playback options, always valid.
class LeafSlideNode : public PlayNode {
 public:
  explicit LeafSlideNode(std::string id) : id_(std::move(id)) {}

  const std::string& id() const override { return id_; }
  const std::string& name() const override { return id_; }
  const std::string& syncId() const override { return empty_; }
  const std::string& rfid() const override { return empty_; }
  std::optional<PlaylistLevel> type() const override { return PlaylistLevel::slide; }
  const PlayNode* parent() const override { return nullptr; }
  std::size_t childCount() const override { return 0; }
  const PlayNode* child(std::size_t) const override { return nullptr; }
  PlaybackType mode() const override { return PlaybackType::next; }
  bool leading() const override { return false; }
  bool random() const override { return false; }
  bool isValid(TimePoint) const override { return true; }

 private:
  std::string id_, empty_;
};

}  // namespace oblanto::testing
