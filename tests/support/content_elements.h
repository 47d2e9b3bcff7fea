#pragma once

// Content records and slide parts built in code, as the playlist decoder would hand them over.

#include <memory>
#include <optional>
#include <string>

#include "playback/model/play_node.h"
#include "playlist/model/content/content_type.h"
#include "playlist/model/content/effect_type.h"
#include "playlist/model/content/transition_type.h"

namespace oblanto::testing {

// An element of endless duration named "<id>-name", off the slide's start, at a fixed place.
inline std::shared_ptr<ContentType> element(const std::string& id, ComponentType kind) {
  auto c = std::make_shared<ContentType>();
  c->id = id;
  c->params = std::make_shared<ContentParamsType>();
  c->params->name = id + "-name";
  c->params->time.durationtype = "infinite";
  c->params->position = {"relative", 0.1f, 0.2f, 0.0f, 0.3f, 0.4f};
  c->data = std::make_shared<DataType>();
  c->data->type = kind;
  return c;
}

// An element named by its id, shown when the slide starts with no in-transition, placed at
// (x, y) with size (w, h) as fractions of the slide.
inline std::shared_ptr<ContentType> element(const std::string& id, ComponentType kind, float x, float y, float w,
                                            float h) {
  auto c = std::make_shared<ContentType>();
  c->id = id;
  c->params = std::make_shared<ContentParamsType>();
  c->params->name = id;
  c->params->time.start = true;
  c->params->position = {"relative", x, y, 0, w, h};
  c->data = std::make_shared<DataType>();
  c->data->type = kind;
  c->editTransition().in.type = animationType::noAnimation;
  return c;
}

struct VideoSpec {
  std::string url = "file:///media/clip.mp4";
  std::optional<float> cut{}, speed{}, absoluteDuration{};
  bool loop = false, startPaused = false, subtitle = false;
};

// A full-slide video element shown when the slide starts.
inline std::shared_ptr<ContentType> videoElement(const std::string& id, const VideoSpec& spec) {
  auto c = std::make_shared<ContentType>();
  c->id = id;
  c->params = std::make_shared<ContentParamsType>();
  c->params->name = id;
  c->params->time.start = true;
  c->params->time.loop = spec.loop;
  if (spec.absoluteDuration) {
    c->params->time.durationtype = "absolute";
    c->params->time.duration = *spec.absoluteDuration;
  }
  c->params->position = {"relative", 0, 0, 0, 1, 1};
  c->data = std::make_shared<DataType>();
  c->data->type = ComponentType::video;
  c->data->setUrl(spec.url);
  c->data->setCutbeginning(spec.cut);
  c->data->setSpeed(spec.speed);
  c->data->startpaused = spec.startPaused;
  c->data->subtitle = spec.subtitle;
  return c;
}

// The reference a slide gives playback for the record: its id, name and kind.
inline ContentRef refOf(const ContentType& c) {
  ContentRef ref;
  ref.id = c.id;
  ref.name = c.params->name;
  ref.kind = std::string(keywordOf(c.data->type));
  return ref;
}

inline EffectType colourEffect(const std::string& hex) {
  EffectType e("color");
  e.color = hex;
  return e;
}

inline TransitionType transition(animationType type, float seconds, TimingType easing = TimingType::linear) {
  TransitionType t;
  t.type = type;
  t.duration = seconds;
  t.easing = easing;
  return t;
}

}  // namespace oblanto::testing
