#pragma once

namespace oblanto {

// What keeps the display from blanking while the player presents full-screen: the screen saver
// and the display's power saving.
class ScreenSaver {
 public:
  virtual ~ScreenSaver() = default;
  // Holds both off and turns a blanked display back on; a second call while held changes nothing.
  virtual void suspend() = 0;
  // Lets both run again as they were set before suspend(); nothing when not held.
  virtual void resume() = 0;
  virtual bool isSuspended() const = 0;
};

}  // namespace oblanto
