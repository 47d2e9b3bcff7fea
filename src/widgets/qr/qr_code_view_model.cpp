/*
 * Fills the text template with the component's data and makes a QR code image of the result when a
 * view asks for one. updateButtonState leads to updateText, whose signal tells views to ask again.
 * generateQRCode encodes, colours and scales the code and keeps the last result, a null image
 * included. The level and colour are set only in the constructor, so the cache compares just text
 * and size.
 */
#include "widgets/qr/qr_code_view_model.h"

#include "base/logging/log.h"
#include "components/model/color_from_hex.h"
#include "components/model/templated_text.h"
#include "core/main_thread.h"
#include "widgets/qr/model/qr_code_matrix.h"

namespace oblanto {

QRCodeViewModel::QRCodeViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                 QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent) {
  if (const auto& d = element().data) {
    if (d->correctLevel()) correctionLevel_ = *d->correctLevel();
    if (d->color()) color_ = *d->color();
  }
  updateText();
}

void QRCodeViewModel::updateButtonState() {
  ComponentViewModel::updateButtonState();
  runOnMainSync([this] { updateText(); });
}

void QRCodeViewModel::updateText() {
  // No HTML escaping here: a link with "&" in its query must reach the code as written.
  std::string next;
  if (const auto& d = element().data; d && d->text()) next = renderTemplatedTextUnescaped(*d->text(), mustacheData());
  // An unchanged text sends no signal, so views are not asked to repaint. An element without a
  // text gives an empty one here, which replaces any earlier text.
  if (next == text_) return;
  text_ = std::move(next);
  emit textChanged();
}

QImage QRCodeViewModel::generateQRCode(QSize size) {
  if (size.width() <= 0 || size.height() <= 0) return {};
  // The flag is needed because an empty text and a null image are both valid cached values and
  // can't show that nothing is cached yet.
  if (cacheValid_ && cachedText_ == text_ && cachedSize_ == size) return cached_;
  QImage out;
  if (auto matrix = encodeQrCode(text_, qrCorrectionLevel(correctionLevel_))) {
    const HexColor c = colorFromHex(color_);
    const QRgb ink =
        qRgba(static_cast<int>(c.red), static_cast<int>(c.green), static_cast<int>(c.blue), static_cast<int>(c.alpha));
    // One pixel a module, enlarged afterwards: a matrix of 23 scaled to 230 pixels gives modules
    // 10 pixels wide.
    QImage modules(matrix->size, matrix->size, QImage::Format_ARGB32);
    modules.fill(Qt::transparent);
    for (int y = 0; y < matrix->size; ++y)
      for (int x = 0; x < matrix->size; ++x)
        if (matrix->at(x, y)) modules.setPixel(x, y, ink);
    // Nearest-neighbour scaling keeps the module edges sharp at any size and stretches the code
    // to a frame that is not square.
    out = modules.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // After a success the next failure is logged again, even for the text last warned about.
    warned_ = false;
  } else if (!warned_ || warnedText_ != text_) {
    LOG_WARNING("QR code component {}: the text is not ASCII or too long for a QR code; no code is shown",
                element().id);
    warned_ = true;
    warnedText_ = text_;
  }
  cachedText_ = text_;
  cachedSize_ = size;
  cached_ = out;
  cacheValid_ = true;
  return out;
}

}  // namespace oblanto
