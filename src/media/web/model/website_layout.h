#pragma once

// Where the page of a web component goes in the component's frame, and where its pop-up goes in
// the page. Lengths of the frame are the offered size; page lengths are the page's own units.

#include <optional>

#include "playback/model/effects_item.h"

namespace oblanto {

struct LayoutRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const LayoutRect&) const = default;
};

// The page is framed to its own size, centred, scaled about its centre to the frame and moved
// down by the menu bar. The bar covers the top 5.5 % of the visible part.
struct WebsiteLayout {
  double pageWidth = 0, pageHeight = 0;
  double scaleX = 1, scaleY = 1;
  double offsetY = 0;                 // the bar's height; 0 without bar
  std::optional<LayoutRect> menuBar;  // in frame units, after its scale and move
};

inline constexpr double kMenuBarShare = 0.055;

WebsiteLayout websiteLayout(double frameWidth, double frameHeight, std::optional<float> mediaWidth,
                            std::optional<float> mediaHeight, const std::optional<CropEffect>& crop, bool menubar);

// A pop-up covers 90 % of the visible part of the page, centred; its two close buttons sit on its
// right-hand corners, 0.055 of its smaller side in size.
struct PopupLayout {
  LayoutRect child;
  double buttonSize = 0;
  LayoutRect topButton, bottomButton;
};

// `crop` is in the component's units; `unitsPerCropUnit` turns them into page units (the page's
// width over the crop's render width, 1 when they agree).
PopupLayout popupLayout(double pageWidth, double pageHeight, const std::optional<CropEffect>& crop,
                        double unitsPerCropUnit = 1.0);

}  // namespace oblanto
