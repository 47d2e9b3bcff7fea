#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/model/content_element_node.h"
#include "playback/model/play_node.h"
#include "playlist/model/content_type.h"

namespace oblanto::testing {

using playlist::ComponentType;
using playlist::ContentType;

// A slide of video elements, as the loaded tree offers it to the components.
class VideoSlide final : public PlayNode, public ContentElementSource {
 public:
  explicit VideoSlide(std::string calculated, std::filesystem::path media = "/media")
      : calculated_(std::move(calculated)), media_(std::move(media)) {}
  void add(std::shared_ptr<ContentType> c) {
    ContentRef ref;
    ref.id = c->id;
    ref.name = c->params->name;
    ref.kind = "video";
    ref.start = c->params->time.start;
    ref.delay = c->params->time.delay;
    if (c->params->time.durationtype == "absolute") ref.absoluteDuration = c->params->time.duration;
    refs_.push_back(ref);
    records_[c->id] = std::move(c);
  }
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
  std::string calculated() const override { return calculated_; }
  bool isValid(TimePoint) const override { return true; }
  std::size_t contentCount() const override { return refs_.size(); }
  ContentRef content(std::size_t i) const override { return refs_.at(i); }
  std::shared_ptr<ContentType> contentElement(std::string_view id) const override {
    auto it = records_.find(std::string(id));
    return it == records_.end() ? nullptr : it->second;
  }
  std::optional<std::filesystem::path> mediaFolder() const override { return media_; }

 private:
  std::string id_ = "s1", empty_, calculated_;
  std::filesystem::path media_;
  std::vector<ContentRef> refs_;
  std::map<std::string, std::shared_ptr<ContentType>> records_;
};

struct VideoSpec {
  std::string url = "file:///media/clip.mp4";
  std::optional<float> cut{}, speed{}, absoluteDuration{};
  bool loop = false, startPaused = false, subtitle = false;
};

inline std::shared_ptr<ContentType> videoElement(const std::string& id, const VideoSpec& spec) {
  auto c = std::make_shared<ContentType>();
  c->id = id;
  c->params = std::make_shared<playlist::ContentParamsType>();
  c->params->name = id;
  c->params->time.start = true;
  c->params->time.loop = spec.loop;
  if (spec.absoluteDuration) {
    c->params->time.durationtype = "absolute";
    c->params->time.duration = *spec.absoluteDuration;
  }
  c->params->position = {"relative", 0, 0, 0, 1, 1};
  c->data = std::make_shared<playlist::DataType>();
  c->data->type = ComponentType::video;
  c->data->url = spec.url;
  c->data->cutbeginning = spec.cut;
  c->data->speed = spec.speed;
  c->data->startpaused = spec.startPaused;
  c->data->subtitle = spec.subtitle;
  return c;
}

}  // namespace oblanto::testing
