#pragma once

#include <QObject>

#include "playback/model/play_node.h"

namespace oblanto {

// The on-screen menu as playback drives it: whether it is enabled and which level is open.
class MenuState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
  Q_PROPERTY(bool open READ open NOTIFY changed)

 public:
  using QObject::QObject;
  bool enabled() const { return enabled_; }
  void setEnabled(bool v) {
    enabled_ = v;
    emit changed();
  }
  const PlayNode* level() const { return level_; }
  bool open() const { return level_ != nullptr; }
  void setLevel(const PlayNode* level) {
    if (level_ != nullptr) lastLevel_ = level_;
    level_ = level;
    emit changed();
  }
  const PlayNode* lastLevel() const { return lastLevel_; }

 signals:
  void changed();

 private:
  bool enabled_ = false;
  const PlayNode* level_ = nullptr;
  const PlayNode* lastLevel_ = nullptr;
};

}  // namespace oblanto
