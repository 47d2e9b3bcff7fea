#pragma once

#include <memory>
#include <optional>
#include <string>

#include "playback/model/play_node.h"
#include "playback/sync_controller.h"

namespace oblanto {

class PlayControl;
class SlideViewModel;

// What playback calls on a component's view model. The component framework's models implement it.
class PlaybackComponent {
 public:
  virtual ~PlaybackComponent() = default;
  virtual const std::string& id() const = 0;
  virtual const std::string& name() const = 0;
  virtual const std::string& kind() const = 0;  // the component kind keyword
  virtual const ContentRef& content() const = 0;
  virtual void play() = 0;
  virtual void stop() = 0;
  // Leaves the screen with its out-transition over `seconds`, then stops.
  virtual void stopOver(double seconds) {
    (void)seconds;
    stop();
  }
  virtual void pause(bool external) = 0;
  virtual void resume() = 0;
  // A sync master's video position (seconds) and rate; only a synchronised video follows them.
  virtual void applyMasterTime(double /*position*/, double /*rate*/) {}
  // The last video position a synchronised video sent as master.
  virtual std::optional<SyncTask> videoSyncTask() const { return std::nullopt; }
  virtual void updateButtonState() = 0;
  // Whether the component's button link lets it show now; always without a link.
  virtual bool buttonAllowsShowing() const { return true; }
  virtual bool hasError() const = 0;
  virtual void clearError() = 0;
  // The stacking value (z of the position state).
  virtual void setZ(double z) = 0;
  virtual double z() const { return 0; }
  // Whether the component's shape on screen, or else its close button's, holds a point of the
  // player's content area.
  virtual bool hitTest(double /*x*/, double /*y*/) const { return false; }
  // The slide model that shows the component, told when the model joins it.
  virtual void setSlideModel(SlideViewModel*) {}
  // Sets the variable of the first row of the content's RFID list that carries the tag to the
  // row's data; false when no row does.
  virtual bool selectRFIDEntry(const std::string&) { return false; }
  // Every variable of the content's RFID list back to the empty text.
  virtual void resetRFIDData() {}
};

// Makes the component model of one content element of a shown slide.
class ComponentFactory {
 public:
  virtual ~ComponentFactory() = default;
  virtual std::unique_ptr<PlaybackComponent> makeComponentViewModel(const ContentRef& content, PlayControl& control,
                                                                    const PlayNode& slide) = 0;
};

}  // namespace oblanto
