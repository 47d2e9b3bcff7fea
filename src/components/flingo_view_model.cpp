#include "components/flingo_view_model.h"

#include <algorithm>

#include "components/component_view_model.h"
#include "playback/playback_timers.h"

namespace oblanto {

bool FlingoViewModel::contains(const ComponentViewModel* model) const {
  return std::any_of(flingos_.begin(), flingos_.end(), [model](const auto& m) { return m.get() == model; });
}

void FlingoViewModel::append(std::shared_ptr<ComponentViewModel> model) {
  flingos_.push_back(std::move(model));
  emit flingosChanged();
}

void FlingoViewModel::appendDrawing(std::shared_ptr<ComponentViewModel> model) {
  drawingFlingos_.push_back(std::move(model));
  emit drawingFlingosChanged();
}

void FlingoViewModel::release(Models removed) {
  if (removed.empty()) return;
  timers_.post([keep = std::make_shared<Models>(std::move(removed))] {});
}

void FlingoViewModel::remove(const ComponentViewModel* model) {
  Models removed;
  auto it = std::stable_partition(flingos_.begin(), flingos_.end(), [model](const auto& m) { return m.get() != model; });
  std::move(it, flingos_.end(), std::back_inserter(removed));
  flingos_.erase(it, flingos_.end());
  if (removed.empty()) return;
  emit flingosChanged();
  release(std::move(removed));
}

void FlingoViewModel::removeFromAllLayers(ComponentViewModel& model) {
  const std::string id = model.id();
  std::size_t count = 0;
  Models removed;
  auto take = [&](Models& list) {
    auto it = std::stable_partition(list.begin(), list.end(), [&id](const auto& m) { return m->id() != id; });
    const auto n = static_cast<std::size_t>(std::distance(it, list.end()));
    std::move(it, list.end(), std::back_inserter(removed));
    list.erase(it, list.end());
    count += n;
    return n > 0;
  };
  if (take(flingos_)) emit flingosChanged();
  if (take(drawingFlingos_)) emit drawingFlingosChanged();
  for (std::size_t i = 0; i < count; ++i) model.stop();
  release(std::move(removed));
}

}  // namespace oblanto
