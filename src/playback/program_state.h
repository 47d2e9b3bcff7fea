#pragma once

#include <QObject>

#include "playback/model/play_node.h"

namespace oblanto {

// The program that plays now; `refresh` is assigned at every refresh of the program state.
class ProgramState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool refresh READ refresh NOTIFY refreshChanged)

 public:
  using QObject::QObject;
  const PlayNode* program() const { return program_; }
  bool refresh() const { return refresh_; }
  void setProgram(const PlayNode* program) {
    program_ = program;
    refresh_ = !refresh_;
    emit refreshChanged();
  }

 signals:
  void refreshChanged();

 private:
  const PlayNode* program_ = nullptr;
  bool refresh_ = false;
};

}  // namespace oblanto
