#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/model/content/content_type.h"
#include "playlist/model/content/effect_type.h"
#include "playlist/model/content/transition_type.h"
#include "support/leaf_node.h"

namespace oblanto::testing {

// A slide of the loaded tree as playback and the components see it: content records by id, a
// media folder, and the slide's own effects and transitions.
class ElementSlide final : public LeafNode {
 public:
  explicit ElementSlide(std::string calculated, std::filesystem::path media = "/media", std::string id = "s1")
      : LeafNode(std::move(id)), calculated_(std::move(calculated)), media_(std::move(media)) {}

  // Adds a record; its reference takes the name and timing the record gives.
  void add(std::shared_ptr<ContentType> c) {
    ContentRef ref;
    ref.id = c->id;
    ref.name = c->params->name;
    ref.kind = std::string(keywordOf(c->data->type));
    ref.start = c->params->time.start;
    ref.delay = c->params->time.delay;
    if (c->params->time.durationtype == "absolute") ref.absoluteDuration = c->params->time.duration;
    ref.syncId = c->params->syncid;
    refs_.push_back(ref);
    records_[c->id] = std::move(c);
  }
  std::vector<EffectType> effects;
  std::optional<TransitionType> in, out;

  std::string calculated() const override { return calculated_; }
  std::optional<TransitionType> transitionIn() const override { return in; }
  std::optional<TransitionType> transitionOut() const override { return out; }
  std::size_t contentCount() const override { return refs_.size(); }
  ContentRef content(std::size_t i) const override { return refs_.at(i); }
  std::shared_ptr<ContentType> contentElement(std::string_view id) const override {
    auto it = records_.find(std::string(id));
    return it == records_.end() ? nullptr : it->second;
  }
  std::optional<std::filesystem::path> mediaFolder() const override { return media_; }
  std::vector<EffectType> slideEffects() const override { return effects; }

 private:
  std::string calculated_;
  std::filesystem::path media_;
  std::vector<ContentRef> refs_;
  std::map<std::string, std::shared_ptr<ContentType>> records_;
};

}  // namespace oblanto::testing
