/*
 * Builds video content elements for tests from a few options, so that a test names only what
 * differs from a plain clip that covers the whole slide.
 */
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/element_slide.h"
#include "playlist/model/content_type.h"

namespace oblanto::testing {


struct VideoSpec {
  std::string url = "file:///media/clip.mp4";
  // An unset option reaches the element as unset, not as zero.
  std::optional<float> cut{}, speed{}, absoluteDuration{};
  bool loop = false, startPaused = false, subtitle = false;
};

inline std::shared_ptr<ContentType> videoElement(const std::string& id, const VideoSpec& spec) {
  auto c = std::make_shared<ContentType>();
  c->id = id;
  c->params = std::make_shared<ContentParamsType>();
  c->params->name = id;
  c->params->time.start = true;
  c->params->time.loop = spec.loop;
  // Without an absolute duration both time fields keep their defaults.
  if (spec.absoluteDuration) {
    c->params->time.durationtype = "absolute";
    c->params->time.duration = *spec.absoluteDuration;
  }
  // A test that wants a smaller area overwrites the position afterwards.
  c->params->position = {"relative", 0, 0, 0, 1, 1};
  c->data = std::make_shared<DataType>();
  c->data->type = ComponentType::video;
  c->data->url = spec.url;
  c->data->cutbeginning = spec.cut;
  c->data->speed = spec.speed;
  c->data->startpaused = spec.startPaused;
  c->data->subtitle = spec.subtitle;
  return c;
}

}  // namespace oblanto::testing
