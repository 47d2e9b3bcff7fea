#pragma once

#include <string>
#include <vector>

#include "playback/playback_component.h"

namespace oblanto::testing {

// Stands in for the component framework: its components only record what they would do
// ("play image img-1", "stop image img-1", ...), in order, into the factory's journal.
class RecordingComponentFactory final : public ComponentFactory {
 public:
  std::unique_ptr<PlaybackComponent> makeComponentViewModel(const ContentRef& content, PlayControl& control,
                                                            const PlayNode& slide) override;

  const std::vector<std::string>& journal() const { return journal_; }
  void clear() { journal_.clear(); }
  std::size_t made() const { return made_; }

 private:
  std::vector<std::string> journal_;
  std::size_t made_ = 0;
};

}  // namespace oblanto::testing
