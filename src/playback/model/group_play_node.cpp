/*
 * Adapts a loaded group tree to the node interface that playback walks. Loading yields a root
 * group, wrapping it builds the adapters recursively from the top down, and each adapter copies
 * its content references once, during construction. Later calls answer from those copies or read
 * the shared group directly, with defaults for settings the group lacks.
 */
#include "playback/model/group_play_node.h"

#include "base/model/time_zone.h"
#include "playlist/model/reading/content_group_loader.h"
#include "playlist/model/setting_type.h"

namespace oblanto {

ContentRef contentRefOf(const ContentType& c) {
  ContentRef ref;
  ref.id = c.id;
  if (c.params) {
    const auto& p = *c.params;
    ref.name = p.name;
    ref.rfid = p.rfid.value_or("");
    ref.start = p.time.start;
    ref.delay = p.time.delay;
    // Any other duration type leaves the field empty, even if a duration is set, which tells
    // playback to derive the time from the slide.
    if (p.time.durationtype == "absolute") ref.absoluteDuration = p.time.duration;
    ref.syncId = p.syncid;
  }
  if (c.data) ref.kind = std::string(keywordOf(c.data->type));
  ref.inType = c.transition().in.type.value_or(animationType::noAnimation);
  ref.outType = c.transition().out.type;
  ref.outDuration = c.transition().out.duration.value_or(0);
  return ref;
}

std::shared_ptr<const PlayNode> GroupPlayNode::wrap(std::shared_ptr<GroupType> root) {
  // The constructor dereferences the group at once, so a null root has to be turned away here.
  if (!root) return nullptr;
  return std::make_shared<GroupPlayNode>(std::move(root), nullptr);
}

// Children keep a raw pointer to this object, so a node must stay at its address while they live;
// holding them by unique_ptr ensures that when the vector grows.
GroupPlayNode::GroupPlayNode(std::shared_ptr<GroupType> group, const GroupPlayNode* parent)
    : group_(std::move(group)), parent_(parent), rfid_(group_->params.rfid.value_or("")) {
  // Null subelements are skipped, so a child's index here can be lower than its index in the
  // group.
  for (const auto& child : group_->groupSubelements)
    if (child) children_.push_back(std::make_unique<GroupPlayNode>(child, this));
  contents_ = group_->contents();
  // Entry i of refs_ describes entry i of contents_. The references are a snapshot: a later change
  // to a record does not reach them.
  for (const auto& c : contents_) refs_.push_back(contentRefOf(*c));
}

const PlayNode* GroupPlayNode::child(std::size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

bool GroupPlayNode::isValid(TimePoint now) const { return group_->isValid(now, TimeZone::current()); }

std::string GroupPlayNode::menuButtonAction() const {
  return group_->menu.remote ? group_->menu.remote->menubutton.action : std::string();
}

NodeMenuLook GroupPlayNode::menuLook() const {
  const MenuType& menu = group_->menu;
  NodeMenuLook look;
  // An absent menu part counts as switched on; only an explicit false hides it.
  look.itemActive = !menu.item || menu.item->active;
  look.showMenu = menu.show_menu;
  look.headlineVisible = !menu.headline || menu.headline->visible;
  look.iconLabelVisible = !menu.iconlabel || menu.iconlabel->visible;
  if (menu.background) look.backgroundType = menu.background->type;
  return look;
}

std::optional<TransitionType> GroupPlayNode::transitionIn() const {
  if (!group_->transition) return std::nullopt;
  return group_->transition->in;
}

std::optional<TransitionType> GroupPlayNode::transitionOut() const {
  if (!group_->transition) return std::nullopt;
  return group_->transition->out;
}

// An index past the end gives a default reference with an empty id instead of failing.
ContentRef GroupPlayNode::content(std::size_t index) const { return index < refs_.size() ? refs_[index] : ContentRef{}; }

std::shared_ptr<ContentType> GroupPlayNode::contentElement(std::string_view id) const {
  for (const auto& c : contents_)
    if (c->id == id) return c;
  return nullptr;
}

double GroupPlayNode::designWidth() const { return referenceResolution(group_.get()).width; }
double GroupPlayNode::designHeight() const { return referenceResolution(group_.get()).height; }

std::shared_ptr<const PlayNode> loadGroupPlayNode(const std::string& name, const std::filesystem::path& groups) {
  return GroupPlayNode::wrap(loadContentgroup(name, groups));
}

}  // namespace oblanto
