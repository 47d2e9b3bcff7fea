/*
 * Holds a playlist tree in memory and serves it through the read-only PlayNode interface. A tree
 * grows from a root by add(), which creates a child, links it back to its parent and returns it,
 * while the setters fill in one node and return that same node. Parents own their children, and
 * children point back without owning, so the root must live as long as any node of it is used. A
 * node with children must also stay at its address, because their back pointers are not updated.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "playback/model/play_node.h"

namespace oblanto::testing {

// A playlist node held in memory, for trees built in code (tests, benchmarks, the headless day).
// Validity follows the playlist rule: a slide by its own window, a program by its leading
// timeline, any other node while one of its children is valid.
class TreeNode final : public PlayNode {
 public:
  // The name starts as a copy of the id and stays so until setName() is called; the id has no
  // setter.
  TreeNode(std::string id, PlaylistLevel level);

  // Adds a child and returns it; the node owns it.
  TreeNode& add(std::string id, PlaylistLevel level);

  // The setters return this node, so calls can be chained. After add() the chain goes on with the
  // child: root.add("a", level).setName("x") names the child, not the root.
  TreeNode& setName(std::string v) { name_ = std::move(v); return *this; }
  TreeNode& setSyncId(std::string v) { syncId_ = std::move(v); return *this; }
  TreeNode& setRfid(std::string v) { rfid_ = std::move(v); return *this; }
  TreeNode& setMode(PlaybackType v) { mode_ = v; return *this; }
  TreeNode& setLeading(bool v = true) { leading_ = v; return *this; }
  TreeNode& setRandom(bool v = true) { random_ = v; return *this; }
  TreeNode& setCalculated(std::string v) { calculated_ = std::move(v); return *this; }
  // Once this is called, path() holds a value even if the path given is empty; a node never given
  // one answers with none.
  TreeNode& setPath(std::filesystem::path v) { path_ = std::move(v); return *this; }
  TreeNode& setMenuButtonAction(std::string v) { menuAction_ = std::move(v); return *this; }
  // A node without a level (as decoded, before the tree builder gives it one).
  TreeNode& setUntyped() {
    // isValid() then treats the node like a group: it counts as valid through its children, and a
    // window set with setValidity() is not asked.
    level_.reset();
    return *this;
  }
  TreeNode& setMenuLook(NodeMenuLook v) {
    menuLook_ = std::move(v);
    return *this;
  }
  TreeNode& setComment(std::string v) {
    comment_ = std::move(v);
    return *this;
  }
  TreeNode& setPreview(std::filesystem::path v) {
    preview_ = std::move(v);
    return *this;
  }
  TreeNode& setTransitionIn(TransitionType v) { in_ = v; return *this; }
  TreeNode& setPlannedDuration(double v) { planned_ = v; return *this; }
  TreeNode& setCustomerRef(std::string v) { customerRef_ = std::move(v); return *this; }
  // A slide plays only while the window answers true.
  TreeNode& setValidity(std::function<bool(TimePoint)> v) { validity_ = std::move(v); return *this; }
  // Contents keep the order in which they are added, which is the index content() takes.
  TreeNode& addContent(ContentRef content) { contents_.push_back(std::move(content)); return *this; }

  const std::string& id() const override { return id_; }
  const std::string& name() const override { return name_; }
  const std::string& syncId() const override { return syncId_; }
  const std::string& rfid() const override { return rfid_; }
  std::optional<PlaylistLevel> type() const override { return level_; }
  const PlayNode* parent() const override { return parent_; }
  std::size_t childCount() const override { return children_.size(); }
  // An index past the end gives null instead of reading outside the list.
  const PlayNode* child(std::size_t i) const override { return i < children_.size() ? children_[i].get() : nullptr; }
  PlaybackType mode() const override { return mode_; }
  bool leading() const override { return leading_; }
  bool random() const override { return random_; }
  std::string calculated() const override { return calculated_; }
  bool isValid(TimePoint now) const override;
  std::optional<std::filesystem::path> path() const override { return path_; }
  std::string menuButtonAction() const override { return menuAction_; }
  NodeMenuLook menuLook() const override { return menuLook_; }
  std::string comment() const override { return comment_; }
  std::optional<std::filesystem::path> previewPicture() const override { return preview_; }
  std::optional<TransitionType> transitionIn() const override { return in_; }
  std::optional<double> plannedDuration() const override { return planned_; }
  std::string customerRef() const override { return customerRef_; }
  std::size_t contentCount() const override { return contents_.size(); }
  // Returned by value; an index past the end gives a default ContentRef, so a caller that must
  // tell the two apart checks contentCount() first.
  ContentRef content(std::size_t i) const override { return i < contents_.size() ? contents_[i] : ContentRef{}; }

 private:
  std::string id_;
  std::string name_;
  std::string syncId_;
  std::string rfid_;
  std::optional<PlaylistLevel> level_;
  PlaybackType mode_ = PlaybackType::next;
  bool leading_ = false;
  bool random_ = false;
  std::string calculated_ = "0.0";
  std::optional<std::filesystem::path> path_;
  std::string menuAction_;
  NodeMenuLook menuLook_;
  std::string comment_;
  std::optional<std::filesystem::path> preview_;
  std::optional<TransitionType> in_;
  std::optional<double> planned_;
  std::string customerRef_;
  // Empty means no limit in time. It is asked for slides alone; other levels take their validity
  // from the nodes below them.
  std::function<bool(TimePoint)> validity_;
  std::vector<ContentRef> contents_;
  // Not owning; null at the root, and set by add() alone.
  const TreeNode* parent_ = nullptr;
  // Held by pointer so that the references add() returned stay good when the list grows and moves
  // its elements.
  std::vector<std::unique_ptr<TreeNode>> children_;
};

}  // namespace oblanto::testing
