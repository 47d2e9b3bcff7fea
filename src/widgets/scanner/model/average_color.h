#pragma once

#include <cstdint>
#include <optional>

namespace oblanto {

// A colour of 8-bit channels, straight (not premultiplied) alpha.
struct Rgba8 {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// Whole pixels of an image, top-down: columns [left, left + width), rows [top, top + height).
struct PixelArea {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const PixelArea&, const PixelArea&) = default;
};

// The pixels of a width × height image under a rectangle given as fractions of it (x, y its
// top-left corner, top-down): edges at the nearest pixel border, at least one pixel each way when
// the rectangle has a size, cut to the image. None when nothing of the image is left.
std::optional<PixelArea> averagedArea(int width, int height, double x, double y, double w, double h);

// The area average of that rectangle, each channel the rounded mean of exact integer sums.
// `pixels` are 32-bit words 0xAARRGGBB (straight alpha), `stride` words a row. None when the
// rectangle leaves no pixel.
std::optional<Rgba8> averageColor(const std::uint32_t* pixels, int width, int height, int stride, double x, double y,
                                  double w, double h);

}  // namespace oblanto
