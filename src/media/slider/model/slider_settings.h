#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "components/model/color_from_hex.h"
#include "playlist/model/content/component_enumerations.h"
#include "playlist/model/content/content_type.h"

namespace oblanto {

// What a slider reads of its content: the data keys first, then the metadata entries named
// "icon", "setter" and "getter"; the polling interval, user name and password from metadata.
struct SliderSettings {
  SliderIcon icon = SliderIcon::none;
  // None: the default bar colour (221/255 grey).
  std::optional<HexColor> color;
  SliderDisplayType displayType = SliderDisplayType::percentage;
  double displayMin = 0, displayMax = 100;
  double inputMin = 0, inputMax = 1;
  std::string setter, getter;
  SliderDirection direction = SliderDirection::vertical;

  // Received values are mapped onto the slider only over a range of some width.
  bool hasInputRange() const;
};

SliderSettings readSliderSettings(const ContentType& content);

// The value of the first metadata entry of that name; empty when there is none.
std::string metadataText(const ContentType& content, const std::string& name);

// The whole text as a floating-point number: nothing before or after it, not even blanks or a line
// break; none otherwise (also for NaN and the infinities).
std::optional<double> strictNumber(std::string_view text);

// The polling interval of "getFrequency" in milliseconds: 5 s when missing or not a number,
// never below kMinimumPollInterval.
std::chrono::milliseconds pollInterval(const std::string& getFrequency);
inline constexpr std::chrono::milliseconds kMinimumPollInterval{250};

}  // namespace oblanto
