#pragma once

#include <optional>
#include <string>

namespace oblanto {

// The settings that the start-up, the window and the root view read, each on every use.
class AppSettings {
 public:
  virtual ~AppSettings() = default;
  virtual std::string cursor() const = 0;      // "cursor", default "none"
  virtual bool airserver() const = 0;          // "airserver", default false
  virtual bool swipeEnabled() const = 0;       // "swipeEnabled", default true
  virtual std::string flingoType() const = 0;  // "flingoType", default "off"
  virtual bool registeredBefore() const = 0;   // "RegisteredBefore", default false

  // The player view on the first display.
  virtual bool displayIsFullscreen() const = 0;              // "display_0_isFullscreen", true
  virtual double displayRotation() const = 0;                // "display_0_rotation", 0
  virtual std::optional<double> displayWidth() const = 0;    // "display_0_width", no value
  virtual std::optional<double> displayHeight() const = 0;   // "display_0_height", no value
  virtual double displayOriginX() const = 0;                 // "display_0_origin_x", 0
  virtual double displayOriginY() const = 0;                 // "display_0_origin_y", 0
  // The filters of the player's view.
  virtual double blur() const = 0;        // "blur", 0
  virtual double hueRotate() const = 0;   // "huerotate", 0 (degrees)
  virtual double contrast() const = 0;    // "contrast", 1
  virtual double saturation() const = 0;  // "saturation", 1
  virtual double brightness() const = 0;  // "brightness", 0
};

// Settings held in memory, starting from the defaults.
class MemoryAppSettings final : public AppSettings {
 public:
  std::string cursorValue = "none";
  bool airserverValue = false;
  bool swipeEnabledValue = true;
  std::string flingoTypeValue = "off";
  bool registeredBeforeValue = false;
  bool displayIsFullscreenValue = true;
  double displayRotationValue = 0;
  std::optional<double> displayWidthValue;
  std::optional<double> displayHeightValue;
  double displayOriginXValue = 0;
  double displayOriginYValue = 0;
  double blurValue = 0;
  double hueRotateValue = 0;
  double contrastValue = 1;
  double saturationValue = 1;
  double brightnessValue = 0;

  std::string cursor() const override { return cursorValue; }
  bool airserver() const override { return airserverValue; }
  bool swipeEnabled() const override { return swipeEnabledValue; }
  std::string flingoType() const override { return flingoTypeValue; }
  bool registeredBefore() const override { return registeredBeforeValue; }
  bool displayIsFullscreen() const override { return displayIsFullscreenValue; }
  double displayRotation() const override { return displayRotationValue; }
  std::optional<double> displayWidth() const override { return displayWidthValue; }
  std::optional<double> displayHeight() const override { return displayHeightValue; }
  double displayOriginX() const override { return displayOriginXValue; }
  double displayOriginY() const override { return displayOriginYValue; }
  double blur() const override { return blurValue; }
  double hueRotate() const override { return hueRotateValue; }
  double contrast() const override { return contrastValue; }
  double saturation() const override { return saturationValue; }
  double brightness() const override { return brightnessValue; }
};

}  // namespace oblanto
