#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace oblanto {

// The number by which the display services name an online display; 0 is none.
using DisplayId = std::uint32_t;

struct DisplayMode {
  std::int64_t width = 0, height = 0;            // points
  std::int64_t pixelWidth = 0, pixelHeight = 0;  // pixels
  double refreshRate = 0;                        // hertz
  std::uint64_t handle = 0;                      // the display services' own name of the mode

  bool sameAs(const DisplayMode& other) const {
    return width == other.width && height == other.height && pixelWidth == other.pixelWidth &&
           pixelHeight == other.pixelHeight && refreshRate == other.refreshRate;
  }
};

// Where a display shows: the display server's coordinates, origin at the top left, y downwards.
struct DisplayFrame {
  double x = 0, y = 0, width = 0, height = 0;
};

// One change of the display configuration: nothing takes effect before commit().
class DisplayConfiguration {
 public:
  virtual ~DisplayConfiguration() = default;
  virtual bool setMode(DisplayId display, const DisplayMode& mode) = 0;
  virtual bool setOrigin(DisplayId display, int x, int y) = 0;  // display-server coordinates
  // `of` 0: the display mirrors none.
  virtual bool setMirror(DisplayId display, DisplayId of) = 0;
  virtual bool commit() = 0;
};

// The online displays as one listing gave them.
struct DisplayListing {
  std::vector<DisplayId> displays;
  std::optional<std::string> failure;  // why the listing failed; `displays` holds what it gave
};

// The displays attached to the machine. Callable from any thread.
class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // In the display services' order, at most 16.
  virtual DisplayListing listOnlineDisplays() = 0;
  std::vector<DisplayId> onlineDisplays() { return listOnlineDisplays().displays; }
  virtual std::optional<DisplayMode> currentMode(DisplayId display) = 0;
  // None when the list cannot be had.
  virtual std::optional<std::vector<DisplayMode>> modes(DisplayId display) = 0;
  virtual DisplayId mainDisplay() = 0;
  // The display this one mirrors, or 0.
  virtual DisplayId mirrorsDisplay(DisplayId display) = 0;
  virtual bool inMirrorSet(DisplayId display) = 0;
  virtual double rotation(DisplayId display) = 0;  // degrees, clockwise
  // The failure text, or none; takes effect at once.
  virtual std::optional<std::string> rotate(DisplayId display, int degrees) = 0;
  virtual std::pair<double, double> physicalSize(DisplayId display) = 0;  // millimetres
  virtual std::string edid(DisplayId display) = 0;                        // empty without one
  virtual std::string connector(DisplayId display) = 0;                   // "HDMI-1", "DUMMY0"
  // None when the display shows nothing.
  virtual std::optional<DisplayFrame> frame(DisplayId display) = 0;
  // None when the display services refuse to begin.
  virtual std::unique_ptr<DisplayConfiguration> beginConfiguration() = 0;
};

}  // namespace oblanto
