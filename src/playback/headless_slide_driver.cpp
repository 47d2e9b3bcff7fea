/*
 * Plays the view's part for the layers in kStartOrder: a model change sends left() to the outgoing
 * model at once and shown() to the incoming one from a posted task.
 */
#include "playback/headless_slide_driver.h"

#include <QPointer>

#include "playback/play_control.h"

namespace oblanto {

HeadlessSlideDriver::HeadlessSlideDriver(PlayControl& control, QObject* parent) : QObject(parent) {
  for (Timeline t : kStartOrder) {
    connect(&control.current().layer(t), &SlideState::modelChanged, this,
            [&control](SlideViewModel* previous, SlideViewModel* current) {
              if (previous != nullptr) previous->left();
              if (current == nullptr) return;
              // A view comes on screen after the change that published it has finished.
              control.timers().post([model = QPointer<SlideViewModel>(current)] {
                // The guarded pointer is null if the model was destroyed before this task ran.
                if (model.isNull()) return;
                const auto in = model->slide() != nullptr ? model->slide()->transitionIn() : std::nullopt;
                model->shown(in && in->duration ? static_cast<double>(*in->duration) : 0.0);
              });
            });
  }
}

}  // namespace oblanto
