/*
 * Gives the mean colour of a part of an image, with the part stated in fractions of its width and
 * height. averagedArea turns the fractions into whole pixels inside the image, and averageColor
 * sums each channel over them. An area that holds no pixel gives none, so the mean never divides
 * by zero.
 */
#include "widgets/scanner/model/average_color.h"

#include <algorithm>
#include <cmath>

namespace oblanto {

std::optional<PixelArea> averagedArea(int width, int height, double x, double y, double w, double h) {
  if (width <= 0 || height <= 0) return std::nullopt;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
    return std::nullopt;
  // Edges at the nearest border, so 0.1 of 1920 (192.00000000000003) is 192.
  auto edges = [](double from, double size, int extent) -> std::pair<double, double> {
    double first = std::round(extent * from);
    double last = std::round(extent * (from + size));
    // A sliver still covers one pixel: of 100 pixels, from 0.501 with size 0.001 rounds to 50 and
    // 50, and becomes 50 to 51.
    if (last <= first) last = first + 1;
    // Clamping comes before the conversion to int, which huge values would overflow. An area
    // wholly outside ends with equal edges and is refused below.
    return {std::clamp(first, 0.0, double(extent)), std::clamp(last, 0.0, double(extent))};
  };
  const auto [left, right] = edges(x, w, width);
  const auto [top, bottom] = edges(y, h, height);
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelArea{int(left), int(top), int(right - left), int(bottom - top)};
}

std::optional<Rgba8> averageColor(const std::uint32_t* pixels, int width, int height, int stride, double x, double y,
                                  double w, double h) {
  if (pixels == nullptr || stride < width) return std::nullopt;
  const auto area = averagedArea(width, height, x, y, w, h);
  if (!area) return std::nullopt;
  std::uint64_t a = 0, r = 0, g = 0, b = 0;
  for (int row = area->top; row < area->top + area->height; ++row) {
    // The stride counts pixels, not bytes, and may exceed the width when rows are padded.
    const std::uint32_t* line = pixels + std::size_t(row) * std::size_t(stride);
    for (int column = area->left; column < area->left + area->width; ++column) {
      const std::uint32_t p = line[column];
      a += p >> 24;
      r += (p >> 16) & 0xff;
      g += (p >> 8) & 0xff;
      b += p & 0xff;
    }
  }
  const std::uint64_t n = std::uint64_t(area->width) * std::uint64_t(area->height);
  // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives (7 + 2) / 4 = 2, not
  // 1.
  auto mean = [n](std::uint64_t sum) { return static_cast<std::uint8_t>((sum + n / 2) / n); };
  return Rgba8{mean(r), mean(g), mean(b), mean(a)};
}

}  // namespace oblanto
