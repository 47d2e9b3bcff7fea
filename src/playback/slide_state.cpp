#include "playback/slide_state.h"

namespace oblanto {

SlideState::SlideState(Timeline timeline, QObject* parent) : QObject(parent), timeline_(timeline) {}

SlideState::~SlideState() = default;

void SlideState::setReplacing(bool v) {
  if (replacing_ == v) return;
  replacing_ = v;
  emit replacingChanged();
}

void SlideState::publish(std::unique_ptr<SlideViewModel> next) {
  setReplacing(true);
  if (model_) model_->stop();
  // The slide before the one replaced now goes, its view possibly still leaving (a slide that
  // ended at once): it has left the screen, and its play is recorded before it goes.
  if (previous_) previous_->left();
  previous_ = std::move(model_);
  model_ = std::move(next);
  emit modelChanged(previous_.get(), model_.get());
  setReplacing(false);
}

void SlideState::setElement(const PlayNode* element, bool /*force*/, PlayControl& control) {
  if (element == nullptr) {
    clear();
    return;
  }
  publish(std::make_unique<SlideViewModel>(element, timeline_, control));
}

void SlideState::clear() {
  if (!model_) return;
  publish(nullptr);
}

}  // namespace oblanto
