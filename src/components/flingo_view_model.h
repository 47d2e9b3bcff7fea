#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "playback/playback_timers.h"

namespace oblanto {

class ComponentViewModel;

// The layers of content handed over to this screen, shown above the program: the shown models
// and the drawings made over them, with the backdrop behind them. A layer that leaves a list is
// stopped, so nothing plays on unseen. Main thread only.
class FlingoViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Each playback controller has one.")
  Q_PROPERTY(int count READ count NOTIFY flingosChanged)
  Q_PROPERTY(QVariantList layers READ layerList NOTIFY flingosChanged)
  Q_PROPERTY(QVariantList drawings READ drawingList NOTIFY drawingFlingosChanged)
  // "blur", "white" or "black".
  Q_PROPERTY(QString background READ background NOTIFY backgroundChanged)
  Q_PROPERTY(bool blurEnabled READ blurEnabled NOTIFY backgroundChanged)

 public:
  using Models = std::vector<std::shared_ptr<ComponentViewModel>>;
  explicit FlingoViewModel(PlaybackTimers& timers, QObject* parent = nullptr) : QObject(parent), timers_(timers) {}
  ~FlingoViewModel() override;

  const Models& flingos() const { return flingos_; }
  const Models& drawingFlingos() const { return drawingFlingos_; }
  int count() const { return static_cast<int>(flingos_.size()); }
  bool contains(const ComponentViewModel* model) const;

  // The top layer of its list (drawings for the kind "line"); a layer of the same id in that
  // list leaves it and is stopped, except a picture below a handed-over film of its id: that
  // stands in as the film's preview until the film can play (and takes the preview away).
  void add(std::shared_ptr<ComponentViewModel> model);
  void append(std::shared_ptr<ComponentViewModel> model);
  void appendDrawing(std::shared_ptr<ComponentViewModel> model);
  // Removes every entry equal to the model from the shown layers; the removed models stay alive
  // until the caller's work is done.
  void remove(const ComponentViewModel* model);
  // Removes every entry with the model's id from both lists and stops the model once for each.
  void removeFromAllLayers(ComponentViewModel& model);
  // force: every layer leaves at once, stopped. Otherwise the layers end by themselves: none loops
  // any more, a video plays to its end, every other layer ends after flingoContainerDuration.
  void clearFlingos(bool force);
  // The layer ends (fades out and leaves its list) after `seconds`, unless it left before or an
  // end planned earlier comes first.
  void endAfter(ComponentViewModel& model, double seconds);
  // The top layer with the id, a drawing only when no other layer has it.
  ComponentViewModel* find(const std::string& id) const;
  // The picture that stands in for a handed-over film until it can play; none when none does.
  ComponentViewModel* preview(const ComponentViewModel& film) const;

  QString background() const { return background_; }
  void setBackground(const QString& name);
  bool blurEnabled() const { return blurEnabled_; }
  void setBlurEnabled(bool on);

  QVariantList layerList() const;
  QVariantList drawingList() const;

 signals:
  void flingosChanged();
  void drawingFlingosChanged();
  void backgroundChanged();

 private:
  // Models taken out of a list are released after the current main-thread task, so that a model
  // may remove itself.
  void release(Models removed);
  void cancelEnd(const ComponentViewModel* model);
  static bool standsIn(const ComponentViewModel& layer, const ComponentViewModel& film);

  PlaybackTimers& timers_;
  Models flingos_;
  Models drawingFlingos_;
  std::map<const ComponentViewModel*, PlaybackTimers::Id> endTimers_;
  QString background_ = QStringLiteral("blur");
  bool blurEnabled_ = true;
};

}  // namespace oblanto
