#pragma once

#include <mutex>

#include "platform/display/display_backend.h"

struct _XDisplay;  // Xlib's Display

namespace oblanto {

// The displays of the X server named by DISPLAY, over RandR 1.5: each output that shows
// (drives an active CRTC) is an online display, named by its output number. The primary output is the main
// display. Outputs that share a CRTC, or show the same frame, mirror the main display of the set
// (else its first). Rotation is the CRTC's, in steps of 90°. A configuration changes every CRTC
// in one server grab, growing or shrinking the screen to what the outputs cover. Without an X
// server there are no displays.
class RandrDisplayBackend final : public DisplayBackend {
 public:
  RandrDisplayBackend();
  ~RandrDisplayBackend() override;
  RandrDisplayBackend(const RandrDisplayBackend&) = delete;
  RandrDisplayBackend& operator=(const RandrDisplayBackend&) = delete;

  bool connected() const { return display_ != nullptr; }

  DisplayListing listOnlineDisplays() override;
  std::optional<DisplayMode> currentMode(DisplayId display) override;
  std::optional<std::vector<DisplayMode>> modes(DisplayId display) override;
  DisplayId mainDisplay() override;
  DisplayId mirrorsDisplay(DisplayId display) override;
  bool inMirrorSet(DisplayId display) override;
  double rotation(DisplayId display) override;
  std::optional<std::string> rotate(DisplayId display, int degrees) override;
  std::pair<double, double> physicalSize(DisplayId display) override;
  std::string edid(DisplayId display) override;
  std::string connector(DisplayId display) override;
  std::optional<DisplayFrame> frame(DisplayId display) override;
  std::unique_ptr<DisplayConfiguration> beginConfiguration() override;

  struct Snapshot;  // the outputs and CRTCs as read in one go

 private:
  friend class RandrConfiguration;
  Snapshot read();
  bool apply(const Snapshot& before, Snapshot after);
  DisplayId mirrorMaster(const Snapshot& snapshot, DisplayId display);

  std::recursive_mutex mutex_;
  ::_XDisplay* display_ = nullptr;
};

}  // namespace oblanto
