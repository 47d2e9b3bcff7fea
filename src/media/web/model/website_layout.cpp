/*
 * Computes the geometry of a web page in its frame and of a pop-up in the page, from sizes and an
 * optional crop, with no state kept between calls. A zero size never divides: the factor falls
 * back to 1 or the position to 0.
 */
#include "media/web/model/website_layout.h"

#include <algorithm>

namespace oblanto {

WebsiteLayout websiteLayout(double frameWidth, double frameHeight, std::optional<float> mediaWidth,
                            std::optional<float> mediaHeight, const std::optional<CropEffect>& crop, bool menubar) {
  WebsiteLayout l;
  l.pageWidth = mediaWidth ? *mediaWidth : frameWidth;
  l.pageHeight = mediaHeight ? *mediaHeight : frameHeight;
  double renderW = frameWidth, renderH = frameHeight, visibleW = frameWidth, visibleH = frameHeight;
  double cropX = 0, cropY = 0;
  if (crop) {
    renderW = crop->renderWidth;
    renderH = crop->renderHeight;
    // A crop size of 0 means uncropped on that axis, so the whole render size is visible.
    visibleW = crop->cropWidth == 0 ? renderW : crop->cropWidth;
    visibleH = crop->cropHeight == 0 ? renderH : crop->cropHeight;
    cropX = crop->cropX;
    cropY = crop->cropY;
  }
  // The visible share of each axis: a crop 1000 wide of a render width of 2000 gives 0.5.
  const double fx = renderW != 0 ? visibleW / renderW : 1;
  const double fy = renderH != 0 ? visibleH / renderH : 1;
  l.scaleX = l.pageWidth != 0 ? frameWidth / l.pageWidth : 1;
  l.scaleY = l.pageHeight != 0 ? frameHeight / l.pageHeight : 1;
  // Two equal factors other than 1 are kept apart by a hair.
  if (l.scaleX == l.scaleY && l.scaleX != 1) l.scaleX += 1e-8;
  if (menubar) {
    // With a frame of 1000 x 500, a render size of 2000 x 1000 and a crop of 1000 x 500 at (500,
    // 0), the full bar is 27.5 high; shrunk by 0.5 it lies at (250, 0), 500 wide and 13.75 high,
    // and the page moves down by the same 13.75.
    const double barHeight = frameHeight * kMenuBarShare;
    l.offsetY = fy * barHeight;
    l.menuBar = LayoutRect{renderW != 0 ? cropX * frameWidth / renderW : 0,
                           renderH != 0 ? cropY * frameHeight / renderH : 0, frameWidth * fx, barHeight * fy};
  }
  return l;
}

PopupLayout popupLayout(double pageWidth, double pageHeight, const std::optional<CropEffect>& crop,
                        double unitsPerCropUnit) {
  double width = pageWidth, height = pageHeight, x = 0, y = 0;
  if (crop) {
    width = crop->cropWidth == 0 ? pageWidth : crop->cropWidth * unitsPerCropUnit;
    height = crop->cropHeight == 0 ? pageHeight : crop->cropHeight * unitsPerCropUnit;
    x = crop->cropX * unitsPerCropUnit;
    y = crop->cropY * unitsPerCropUnit;
  }
  PopupLayout p;
  p.child = {x + width * 0.05, y + height * 0.05, width * 0.9, height * 0.9};
  // For an uncropped page of 1000 x 800 the child is 900 x 720 at (50, 40), so a button measures
  // 0.055 * 720 = 39.6. Each button is centred on its corner, half of it outside the child: the
  // top one starts at (930.2, 20.2).
  p.buttonSize = 0.055 * std::min(p.child.width, p.child.height);
  const double s = p.buttonSize;
  const double maxX = p.child.x + p.child.width;
  p.topButton = {maxX - s / 2, p.child.y - s / 2, s, s};
  p.bottomButton = {maxX - s / 2, p.child.y + p.child.height - s / 2, s, s};
  return p;
}

}  // namespace oblanto
