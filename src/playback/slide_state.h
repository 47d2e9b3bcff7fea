#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "playback/model/timeline.h"
#include "playback/slide_view_model.h"

namespace oblanto {

class PlayControl;

// One layer (foreground, main or background) and the slide it shows.
class SlideState final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Each layer of the current state is made by it.")
  Q_PROPERTY(oblanto::SlideViewModel* model READ model NOTIFY modelChanged)
  Q_PROPERTY(bool replacing READ replacing NOTIFY replacingChanged)
  // The model of the slide this layer is expected to show next, made ahead of its change so that
  // its view is built and its pictures decoded before the transition; none most of the time.
  Q_PROPERTY(oblanto::SlideViewModel* prepared READ prepared NOTIFY preparedChanged)

 public:
  explicit SlideState(Timeline timeline, QObject* parent = nullptr);
  ~SlideState() override;

  Timeline timeline() const { return timeline_; }
  bool replacing() const { return replacing_; }
  SlideViewModel* model() const { return model_.get(); }
  SlideViewModel* prepared() const { return prepared_.get(); }

  // Shows the slide on this layer, or clears the layer when it is none. `force` is accepted for
  // the callers that pass it and changes nothing: a slide is always shown anew.
  void setElement(const PlayNode* element, bool force, PlayControl& control);
  void clear();

  // Makes the model of `element` ahead of its change, replacing an earlier one. The next
  // setElement with that element shows this model; any other change drops it unused.
  // `unknownChange`: the slide shown now has no end, so the change has no time.
  void prepare(const PlayNode* element, PlayControl& control, bool unknownChange = false);
  // Drops the prepared model (the tree it points into is about to go).
  void discardPrepared();

 signals:
  // The old model is still alive during this signal (the view lets it leave).
  void modelChanged(SlideViewModel* previous, SlideViewModel* current);
  void replacingChanged();
  void preparedChanged();

 private:
  void setReplacing(bool v);
  void publish(std::unique_ptr<SlideViewModel> next);

  Timeline timeline_;
  bool replacing_ = false;
  std::unique_ptr<SlideViewModel> model_;
  // The model just replaced, kept until the next change so a leaving view can still read it.
  std::unique_ptr<SlideViewModel> previous_;
  // Made but never shown until setElement takes it.
  std::unique_ptr<SlideViewModel> prepared_;
};

}  // namespace oblanto
