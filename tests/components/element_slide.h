/*
 * Gives component tests a slide they can fill by hand. add() splits each record in two: a
 * ContentRef in a list, read by index, and the full record in a map, read by id. Both are answered
 * from memory, without loading a playlist.
 */
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "components/leaf_slide_node.h"
#include "components/model/content_element_node.h"
#include "playlist/model/content_type.h"

namespace oblanto::testing {

// A slide of the loaded tree as the components see it: records by id and a media folder.
class ElementSlide final : public LeafSlideNode, public ContentElementSource {
 public:
  explicit ElementSlide(std::string calculated, std::filesystem::path media = "/media")
      : LeafSlideNode("s1"), calculated_(std::move(calculated)), media_(std::move(media)) {}
  // The element needs its params and data, which are read unchecked. Adding an id twice leaves two
  // refs but only the later record.
  void add(std::shared_ptr<ContentType> c) {
    ContentRef ref;
    ref.id = c->id;
    ref.name = c->params->name;
    ref.kind = std::string(keywordOf(c->data->type));
    ref.start = c->params->time.start;
    ref.delay = c->params->time.delay;
    // For another duration type the ref keeps its default, with no absolute duration.
    if (c->params->time.durationtype == "absolute") ref.absoluteDuration = c->params->time.duration;
    refs_.push_back(ref);
    records_[c->id] = std::move(c);
  }
  std::string calculated() const override { return calculated_; }
  std::size_t contentCount() const override { return refs_.size(); }
  // An index past the end throws std::out_of_range.
  ContentRef content(std::size_t i) const override { return refs_.at(i); }
  // An unknown id gives null; the map needs a std::string as key, hence the copy.
  std::shared_ptr<ContentType> contentElement(std::string_view id) const override {
    auto it = records_.find(std::string(id));
    return it == records_.end() ? nullptr : it->second;
  }
  std::optional<std::filesystem::path> mediaFolder() const override { return media_; }

 private:
  std::string calculated_;
  std::filesystem::path media_;
  std::vector<ContentRef> refs_;
  std::map<std::string, std::shared_ptr<ContentType>> records_;
};

}  // namespace oblanto::testing
