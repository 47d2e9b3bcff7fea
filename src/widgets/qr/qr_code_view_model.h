#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <string>

#include "components/component_view_model.h"

namespace oblanto {

// A QR code of a templated text, rendered again each time the template data changes. The code is
// drawn in the configured colour (with its alpha) on a transparent ground, stretched to the size
// the view asks for.
class QRCodeViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(QString text READ text NOTIFY textChanged)

 public:
  QRCodeViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                  QObject* parent = nullptr);

  void updateButtonState() override;
  void updateText();

  QString text() const { return QString::fromStdString(text_); }
  const std::string& correctionLevel() const { return correctionLevel_; }
  const std::string& color() const { return color_; }
  // The code at that size in pixels; a null image when the text cannot be encoded. The last image
  // is kept for the same text and size.
  QImage generateQRCode(QSize size);

 signals:
  void textChanged();

 private:
  std::string correctionLevel_ = "M";
  std::string color_ = "000000";
  std::string text_;
  std::string cachedText_;
  QSize cachedSize_;
  QImage cached_;
  bool cacheValid_ = false;
  std::string warnedText_;
  bool warned_ = false;
};

}  // namespace oblanto
