/*
 * Keeps two ordered lists of shared component models, drawings apart from the other layers, and a
 * map of planned ends keyed by model address. Code that takes layers out first moves them into a
 * local list, so the models outlive the signals and stop() calls that follow, then cancels their
 * planned ends and passes them to release(). A gentle clear leaves the lists alone and works
 * through endAfter(), whose timer stops the model later.
 */
#include "components/flingo_view_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/settings/settings.h"
#include "components/component_view_model.h"
#include "playback/playback_timers.h"

namespace oblanto {
namespace {

QVariantList listOf(const FlingoViewModel::Models& models) {
  QVariantList list;
  for (const auto& m : models) list.append(QVariant::fromValue(static_cast<QObject*>(m.get())));
  return list;
}

}  // namespace

// The timer callbacks capture this object, so none may stay planned once it is gone.
FlingoViewModel::~FlingoViewModel() {
  for (const auto& [model, timer] : endTimers_) timers_.cancel(timer);
}

// Compares addresses, not ids, and looks only at the shown layers: a drawing is not found here.
bool FlingoViewModel::contains(const ComponentViewModel* model) const {
  return std::any_of(flingos_.begin(), flingos_.end(), [model](const auto& m) { return m.get() == model; });
}

bool FlingoViewModel::standsIn(const ComponentViewModel& layer, const ComponentViewModel& film) {
  return layer.kind() == "image" && layer.id() == film.id() && film.kind() == "video" &&
         film.id().find("FLINGO") != std::string::npos;
}

// The id is copied and the list partitioned before the model is moved in, because the predicate
// still reads it. The exception works one way: a film with "FLINGO" in its id keeps an image of
// the same id below it, while an image added after that film replaces it.
void FlingoViewModel::add(std::shared_ptr<ComponentViewModel> model) {
  const bool drawing = model->kind() == "line";
  Models& list = drawing ? drawingFlingos_ : flingos_;
  const std::string id = model->id();
  // A picture of a handed-over film's id stays below it as its preview, until the film can play.
  auto it = std::stable_partition(list.begin(), list.end(),
                                  [&](const auto& m) { return m->id() != id || standsIn(*m, *model); });
  Models replaced(std::make_move_iterator(it), std::make_move_iterator(list.end()));
  list.erase(it, list.end());
  list.push_back(std::move(model));
  if (drawing) emit drawingFlingosChanged();
  else emit flingosChanged();
  // A replaced layer must not play on unseen.
  for (const auto& old : replaced) {
    cancelEnd(old.get());
    old->stop(0.0);
  }
  release(std::move(replaced));
}

// Unlike add(), this leaves layers with the same id in place and stops nothing.
void FlingoViewModel::append(std::shared_ptr<ComponentViewModel> model) {
  flingos_.push_back(std::move(model));
  emit flingosChanged();
}

void FlingoViewModel::appendDrawing(std::shared_ptr<ComponentViewModel> model) {
  drawingFlingos_.push_back(std::move(model));
  emit drawingFlingosChanged();
}

// The posted task does nothing but hold the references, so they last at least until it runs and a
// model can finish the call that removed it.
void FlingoViewModel::release(Models removed) {
  if (removed.empty()) return;
  timers_.post([keep = std::make_shared<Models>(std::move(removed))] {});
}

void FlingoViewModel::cancelEnd(const ComponentViewModel* model) {
  if (auto it = endTimers_.find(model); it != endTimers_.end()) {
    timers_.cancel(it->second);
    endTimers_.erase(it);
  }
}

void FlingoViewModel::remove(const ComponentViewModel* model) {
  Models removed;
  auto take = [&](Models& list) {
    auto it = std::stable_partition(list.begin(), list.end(), [model](const auto& m) { return m.get() != model; });
    const bool any = it != list.end();
    std::move(it, list.end(), std::back_inserter(removed));
    list.erase(it, list.end());
    return any;
  };
  const bool shown = take(flingos_);
  const bool drawn = take(drawingFlingos_);
  if (removed.empty()) return;
  cancelEnd(model);
  if (shown) emit flingosChanged();
  if (drawn) emit drawingFlingosChanged();
  release(std::move(removed));
}

// The id decides, not the address. If one entry is in each list, count is 2 and the model is
// stopped twice; with no match it is not stopped at all.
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
  for (const auto& m : removed) cancelEnd(m.get());
  for (std::size_t i = 0; i < count; ++i) model.stop();
  // Every other layer of that id was taken out of sight too: none plays on unseen.
  for (const auto& m : removed)
    if (m.get() != &model) m->stop(0.0);
  release(std::move(removed));
}

void FlingoViewModel::clearFlingos(bool force) {
  if (force) {
    // Both lists are empty before the signals and stops, so code that reacts to them finds no
    // layers left.
    Models removed = std::move(flingos_);
    std::move(drawingFlingos_.begin(), drawingFlingos_.end(), std::back_inserter(removed));
    flingos_.clear();
    drawingFlingos_.clear();
    emit flingosChanged();
    emit drawingFlingosChanged();
    for (const auto& m : removed) {
      cancelEnd(m.get());
      m->stop(0.0);
    }
    release(std::move(removed));
    return;
  }
  // A negative time ends the layers at once, as a time of none does.
  float seconds = settings::flingoContainerDuration.get();
  if (!std::isfinite(seconds)) seconds = 20.0f;
  for (const auto& m : flingos_) {
    m->endFlingoLoop();
    if (m->kind() != "video") endAfter(*m, seconds);
  }
  for (const auto& m : drawingFlingos_) {
    m->endFlingoLoop();
    endAfter(*m, seconds);
  }
}

// With an end planned in 15 seconds, a call for 20 returns early, while a call for 3 cancels the
// old timer and starts one of 3000 ms. Negative seconds count as 0.
void FlingoViewModel::endAfter(ComponentViewModel& model, double seconds) {
  const auto ms = std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000));
  // An end already planned still comes at its own time: a later one does not put it off.
  if (auto it = endTimers_.find(&model); it != endTimers_.end()) {
    const auto planned = timers_.fireTime(it->second);
    if (planned && *planned <= timers_.now() + ms) return;
    timers_.cancel(it->second);
    endTimers_.erase(it);
  }
  ComponentViewModel* target = &model;
  endTimers_[target] = timers_.start(ms, [this, target] {
    // The entry goes first, so that a removal set off by stop() finds no timer to cancel. The raw
    // pointer holds because layers that leave have their timer cancelled.
    endTimers_.erase(target);
    // Still a layer: it fades out with its out-transition and leaves its list.
    if (find(target->id()) != nullptr) target->stop();
  });
}

ComponentViewModel* FlingoViewModel::find(const std::string& id) const {
  // The top one: while a film's preview stands below it, a command is meant for the film.
  for (auto it = flingos_.rbegin(); it != flingos_.rend(); ++it)
    if ((*it)->id() == id) return it->get();
  for (const auto& m : drawingFlingos_)
    if (m->id() == id) return m.get();
  return nullptr;
}

// The film itself is skipped by address; the lowest matching picture is returned.
ComponentViewModel* FlingoViewModel::preview(const ComponentViewModel& film) const {
  for (const auto& m : flingos_)
    if (m.get() != &film && standsIn(*m, film)) return m.get();
  return nullptr;
}

void FlingoViewModel::setBackground(const QString& name) {
  if (background_ == name) return;
  background_ = name;
  emit backgroundChanged();
}

// Shares its signal with setBackground(), so views read both values again on either change.
void FlingoViewModel::setBlurEnabled(bool on) {
  if (blurEnabled_ == on) return;
  blurEnabled_ = on;
  emit backgroundChanged();
}

QVariantList FlingoViewModel::layerList() const { return listOf(flingos_); }
QVariantList FlingoViewModel::drawingList() const { return listOf(drawingFlingos_); }

}  // namespace oblanto
