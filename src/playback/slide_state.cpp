#include "playback/slide_state.h"

namespace oblanto {

SlideState::SlideState(Timeline timeline, QObject* parent) : QObject(parent), timeline_(timeline) {}

SlideState::~SlideState() {
  // The prepared model goes before the one shown, as it never came on screen.
  prepared_.reset();
}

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
  if (prepared_ && prepared_->slide() == element) {
    // The view finds its prepared slide when the change is published; only then is it no longer
    // the prepared one.
    std::unique_ptr<SlideViewModel> next = std::move(prepared_);
    publish(std::move(next));
    emit preparedChanged();
    return;
  }
  discardPrepared();
  publish(std::make_unique<SlideViewModel>(element, timeline_, control));
}

void SlideState::clear() {
  discardPrepared();
  if (!model_) return;
  publish(nullptr);
}

void SlideState::prepare(const PlayNode* element, PlayControl& control, bool unknownChange) {
  if (element == nullptr) {
    discardPrepared();
    return;
  }
  if (prepared_ && prepared_->slide() == element) return;
  discardPrepared();
  prepared_ = std::make_unique<SlideViewModel>(element, timeline_, control, nullptr, unknownChange);
  emit preparedChanged();
}

void SlideState::discardPrepared() {
  if (!prepared_) return;
  // The view lets go of the prepared slide first; the model follows.
  std::unique_ptr<SlideViewModel> dropped = std::move(prepared_);
  emit preparedChanged();
}

}  // namespace oblanto
