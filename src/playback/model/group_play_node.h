#pragma once

#include <memory>
#include <string>
#include <vector>

#include "playback/model/play_node.h"
#include "playlist/model/group_type.h"

namespace oblanto {

// How playback refers to a content element: its id, name, kind and timing.
ContentRef contentRefOf(const ContentType& content);

// The loaded playlist tree as playback walks it: one adapter per node, owned by its parent, the
// root owning the whole tree and keeping the nodes alive. Slides also hand their content records,
// media folder, design resolution and effects to the components.
class GroupPlayNode final : public PlayNode {
 public:
  // The tree below `root`; none without a root.
  static std::shared_ptr<const PlayNode> wrap(std::shared_ptr<GroupType> root);

  GroupPlayNode(std::shared_ptr<GroupType> group, const GroupPlayNode* parent);

  const GroupType& group() const { return *group_; }

  const std::string& id() const override { return group_->id; }
  const std::string& name() const override { return group_->params.name; }
  const std::string& syncId() const override { return group_->params.syncid; }
  const std::string& rfid() const override { return rfid_; }
  std::optional<PlaylistLevel> type() const override { return group_->type; }
  const PlayNode* parent() const override { return parent_; }
  std::size_t childCount() const override { return children_.size(); }
  const PlayNode* child(std::size_t index) const override;
  PlaybackType mode() const override { return group_->params.time.mode; }
  bool leading() const override { return group_->params.time.leading; }
  bool random() const override { return group_->params.time.random; }
  std::string calculated() const override { return group_->params.time.calculated; }
  std::string durationType() const override { return group_->params.time.durationtype; }
  bool isValid(TimePoint now) const override;
  std::optional<std::filesystem::path> path() const override { return group_->path; }
  std::string menuButtonAction() const override;
  NodeMenuLook menuLook() const override;
  std::string comment() const override { return group_->params.comment.value_or(""); }
  std::optional<std::filesystem::path> previewPicture() const override { return group_->previewURL(); }
  std::optional<double> plannedDuration() const override { return group_->params.time.duration; }
  std::string customerRef() const override { return group_->params.customerref.value_or(""); }
  std::optional<TransitionType> transitionIn() const override;
  std::optional<TransitionType> transitionOut() const override;
  std::size_t contentCount() const override { return refs_.size(); }
  ContentRef content(std::size_t index) const override;

  std::shared_ptr<ContentType> contentElement(std::string_view id) const override;
  std::optional<std::filesystem::path> mediaFolder() const override { return group_->mediaPath(); }
  double designWidth() const override;
  double designHeight() const override;
  std::vector<EffectType> slideEffects() const override { return group_->effects; }

 private:
  std::shared_ptr<GroupType> group_;
  const GroupPlayNode* parent_;
  std::string rfid_;
  std::vector<std::unique_ptr<GroupPlayNode>> children_;
  std::vector<std::shared_ptr<ContentType>> contents_;
  std::vector<ContentRef> refs_;
};

// The content-group loader of playback: the group's tree read from its "index.xml", as PlayNodes.
std::shared_ptr<const PlayNode> loadGroupPlayNode(const std::string& name, const std::filesystem::path& groups);

}  // namespace oblanto
