#pragma once

#include <QObject>

#include "base/settings/settings.h"
#include "playback/model/play_node.h"

namespace oblanto {

// The on-screen menu as playback drives it: whether it is enabled and which level is open.
class MenuState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
  Q_PROPERTY(bool open READ open NOTIFY changed)

 public:
  // Starts from the setting "onScreenMenuEnabled", closed.
  explicit MenuState(QObject* parent = nullptr) : QObject(parent), enabled_(settings::onScreenMenuEnabled.get()) {}

  bool enabled() const { return enabled_; }
  // Every assignment, also of the value it has, is stored in the setting and closes the menu.
  void setEnabled(bool v) {
    enabled_ = v;
    settings::onScreenMenuEnabled.set(v);
    setLevel(nullptr);
  }
  const PlayNode* level() const { return level_; }
  bool open() const { return level_ != nullptr; }
  // The value held before is kept as the last level, whatever it was.
  void setLevel(const PlayNode* level) {
    const PlayNode* before = level_;
    level_ = level;
    lastLevel_ = before;
    emit changed();
  }
  const PlayNode* lastLevel() const { return lastLevel_; }
  // The content was swapped: the menu closes and keeps no level of the old trees.
  void forgetLevels() {
    level_ = nullptr;
    lastLevel_ = nullptr;
    emit changed();
  }

 signals:
  void changed();

 private:
  bool enabled_ = false;
  const PlayNode* level_ = nullptr;
  const PlayNode* lastLevel_ = nullptr;
};

}  // namespace oblanto
