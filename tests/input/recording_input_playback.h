/*
 * Gives tests an InputPlayback whose answers they choose and whose calls they can read back
 * afterwards.
 */
#pragma once

#include <set>
#include <string>
#include <vector>

#include "input/input_playback.h"

namespace oblanto::testing {

// Plays the codes it knows and records every call.
class RecordingInputPlayback final : public InputPlayback {
 public:
  explicit RecordingInputPlayback(std::set<std::string> known = {}) : known_(std::move(known)) {}
  void setTrigger(TriggerKind trigger) override { triggers.push_back(trigger); }
  bool play(const std::string& code) override {
    plays.push_back(code);
    // The code is recorded before this lookup, so refused codes are in plays too; with the default
    // empty set each one is refused.
    return known_.count(code) > 0;
  }
  void startTouchTimeoutTimer() override { ++touchTimeouts; }

  std::vector<TriggerKind> triggers;
  std::vector<std::string> plays;
  int touchTimeouts = 0;

 private:
  std::set<std::string> known_;
};

}  // namespace oblanto::testing
