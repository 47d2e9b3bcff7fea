#pragma once

#include <QObject>

namespace oblanto {

class PlayControl;

// Stands in for the slide views when no window shows the player: a slide counts as shown as soon
// its layer has published it (in the next task) and as left when the layer replaces it.
class HeadlessSlideDriver final : public QObject {
  Q_OBJECT
 public:
  explicit HeadlessSlideDriver(PlayControl& control, QObject* parent = nullptr);
};

}  // namespace oblanto
