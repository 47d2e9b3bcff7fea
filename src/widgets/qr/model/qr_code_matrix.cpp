#include "widgets/qr/model/qr_code_matrix.h"

#include <qrencode.h>

#include <memory>

namespace oblanto {

QrCorrectionLevel qrCorrectionLevel(std::string_view name) {
  if (name == "L") return QrCorrectionLevel::low;
  if (name == "Q") return QrCorrectionLevel::quartile;
  if (name == "H") return QrCorrectionLevel::high;
  return QrCorrectionLevel::medium;
}

std::optional<QrCodeMatrix> encodeQrCode(std::string_view text, QrCorrectionLevel level) {
  for (unsigned char c : text)
    if (c >= 0x80) return std::nullopt;
  QRecLevel l = QR_ECLEVEL_M;
  switch (level) {
    case QrCorrectionLevel::low: l = QR_ECLEVEL_L; break;
    case QrCorrectionLevel::medium: l = QR_ECLEVEL_M; break;
    case QrCorrectionLevel::quartile: l = QR_ECLEVEL_Q; break;
    case QrCorrectionLevel::high: l = QR_ECLEVEL_H; break;
  }
  // Version 0 lets the library pick the smallest symbol that holds the data. An input without
  // data still makes a symbol, as the empty text has a code of its own.
  std::unique_ptr<QRinput, void (*)(QRinput*)> input(QRinput_new2(0, l), QRinput_free);
  if (!input) return std::nullopt;
  if (!text.empty() && QRinput_append(input.get(), QR_MODE_8, static_cast<int>(text.size()),
                                      reinterpret_cast<const unsigned char*>(text.data())) != 0)
    return std::nullopt;
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeInput(input.get()), QRcode_free);
  if (!code || code->width <= 0) return std::nullopt;
  QrCodeMatrix m;
  const int w = code->width;
  m.size = w + 2;
  m.dark.assign(static_cast<std::size_t>(m.size * m.size), false);
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x)
      m.dark[static_cast<std::size_t>((y + 1) * m.size + x + 1)] = (code->data[y * w + x] & 1) != 0;
  return m;
}

}  // namespace oblanto
