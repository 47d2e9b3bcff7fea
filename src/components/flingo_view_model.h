#pragma once

#include <QObject>

#include <memory>
#include <vector>

namespace oblanto {

class ComponentViewModel;
class PlaybackTimers;

// The layers of content handed over to this screen, shown above the program: the shown models
// and the drawings made over them. Main thread only.
class FlingoViewModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY flingosChanged)

 public:
  using Models = std::vector<std::shared_ptr<ComponentViewModel>>;
  explicit FlingoViewModel(PlaybackTimers& timers, QObject* parent = nullptr) : QObject(parent), timers_(timers) {}

  const Models& flingos() const { return flingos_; }
  const Models& drawingFlingos() const { return drawingFlingos_; }
  int count() const { return static_cast<int>(flingos_.size()); }
  bool contains(const ComponentViewModel* model) const;

  void append(std::shared_ptr<ComponentViewModel> model);
  void appendDrawing(std::shared_ptr<ComponentViewModel> model);
  // Removes every entry equal to the model from the shown layers; the removed models stay alive
  // until the caller's work is done.
  void remove(const ComponentViewModel* model);
  // Removes every entry with the model's id from both lists and stops the model once for each.
  void removeFromAllLayers(ComponentViewModel& model);

 signals:
  void flingosChanged();
  void drawingFlingosChanged();

 private:
  // Models taken out of a list are released after the current main-thread task, so that a model
  // may remove itself.
  void release(Models removed);

  PlaybackTimers& timers_;
  Models flingos_;
  Models drawingFlingos_;
};

}  // namespace oblanto
