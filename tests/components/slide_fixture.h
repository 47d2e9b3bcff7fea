/*
 * Lets a test assemble a slide in memory: helpers build content records, effects and transitions,
 * and the slide keeps them and answers the playback and component interfaces from them. Content is
 * reached in two steps, a ContentRef by index and then its record by id. Effects and transitions
 * are public fields read at each call, so a later change shows in later calls.
 */
#pragma once

// A slide built in code for the view tests: content records, a media folder, slide effects and
// transitions, seen by playback as a PlayNode and by the components as a ContentElementSource.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/leaf_slide_node.h"
#include "components/model/content_element_node.h"
#include "playback/model/transition_timing.h"
#include "playlist/model/content_type.h"

namespace oblanto::testing {

class CodeSlide final : public LeafSlideNode, public ContentElementSource {
 public:
  explicit CodeSlide(std::filesystem::path media, std::string id = "s") : LeafSlideNode(std::move(id)), media_(std::move(media)) {}
  // The record must have data, since its type gives the ref's kind. Adding an id twice leaves two
  // refs, both leading to the later record.
  void add(std::shared_ptr<ContentType> c) {
    ContentRef ref;
    ref.id = c->id;
    ref.name = c->id;
    ref.kind = std::string(keywordOf(c->data->type));
    ref.start = true;
    refs_.push_back(ref);
    records_[c->id] = std::move(c);
  }
  std::vector<EffectType> effects;
  std::optional<TransitionType> in, out;

  std::string calculated() const override { return "10"; }
  std::optional<TransitionType> transitionIn() const override { return in; }
  std::optional<TransitionType> transitionOut() const override { return out; }
  std::size_t contentCount() const override { return refs_.size(); }
  // at() throws std::out_of_range for an index at or past contentCount().
  ContentRef content(std::size_t i) const override { return refs_.at(i); }
  std::shared_ptr<ContentType> contentElement(std::string_view id) const override {
    // The map's default ordering takes no string_view key, so the id is copied; an unknown id
    // gives null.
    auto it = records_.find(std::string(id));
    return it == records_.end() ? nullptr : it->second;
  }
  std::optional<std::filesystem::path> mediaFolder() const override { return media_; }
  std::vector<EffectType> slideEffects() const override { return effects; }

 private:
  std::filesystem::path media_;
  std::vector<ContentRef> refs_;
  std::map<std::string, std::shared_ptr<ContentType>> records_;
};

inline std::shared_ptr<ContentType> element(const std::string& id, ComponentType kind, float x,
                                                      float y, float w, float h) {
  auto c = std::make_shared<ContentType>();
  c->id = id;
  c->params = std::make_shared<ContentParamsType>();
  c->params->name = id;
  c->params->time.start = true;
  c->params->position = {"relative", x, y, 0, w, h};
  c->data = std::make_shared<DataType>();
  c->data->type = kind;
  // The element starts without an in-transition; a test that wants one sets it afterwards.
  c->transition.in.type = animationType::noAnimation;
  return c;
}

inline EffectType colourEffect(const std::string& hex) {
  EffectType e("color");
  e.color = hex;
  return e;
}

inline TransitionType transition(animationType type, float seconds,
                                 TimingType easing = TimingType::linear) {
  TransitionType t;
  t.type = type;
  t.duration = seconds;
  t.easing = easing;
  return t;
}

}  // namespace oblanto::testing
