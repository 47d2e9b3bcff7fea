#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace oblanto {

// The modules of one QR code, row by row, with a quiet zone of one module around the symbol.
struct QrCodeMatrix {
  int size = 0;            // modules per side
  std::vector<bool> dark;  // size * size entries
  bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * size + x)]; }
};

// The correction levels L, M, Q and H by name; any other text is read as M.
enum class QrCorrectionLevel { low, medium, quartile, high };
QrCorrectionLevel qrCorrectionLevel(std::string_view name);

// Encodes the text as 8-bit data. None when the text holds a character outside ASCII or does not
// fit into the largest symbol at that level.
std::optional<QrCodeMatrix> encodeQrCode(std::string_view text, QrCorrectionLevel level);

}  // namespace oblanto
