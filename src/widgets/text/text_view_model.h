#pragma once

#include <QString>

#include <optional>
#include <string>

#include "components/component_view_model.h"

namespace oblanto {

// A text in one font, rendered from its template over the template data and rendered again each
// time that data changes (updateButtonState), cut after kLongestLaidOutText characters. Lengths
// are fractions of the design width.
class TextViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(bool hasText READ hasText NOTIFY textChanged)
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(QString fontName READ fontName CONSTANT)
  Q_PROPERTY(bool italic READ italic CONSTANT)
  Q_PROPERTY(bool underline READ underline CONSTANT)
  Q_PROPERTY(bool lineThrough READ lineThrough CONSTANT)
  Q_PROPERTY(double fontSize READ fontSize CONSTANT)
  Q_PROPERTY(double lineSpacing READ lineSpacing CONSTANT)
  Q_PROPERTY(double padding READ padding CONSTANT)
  Q_PROPERTY(double letterSpacing READ letterSpacing CONSTANT)
  Q_PROPERTY(int fontWeight READ fontWeight CONSTANT)
  Q_PROPERTY(QString fontColor READ fontColor CONSTANT)
  Q_PROPERTY(QString alignment READ alignment CONSTANT)
  Q_PROPERTY(double designWidth READ designWidth CONSTANT)
  Q_PROPERTY(double designHeight READ designHeight CONSTANT)

 public:
  TextViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                double designWidth, double designHeight, QObject* parent = nullptr);

  void updateButtonState() override;
  void updateText();

  const std::optional<std::string>& renderedText() const { return text_; }
  bool hasText() const { return text_.has_value(); }
  QString text() const { return text_ ? QString::fromStdString(*text_) : QString(); }
  QString fontName() const { return fontName_; }
  bool italic() const { return italic_; }
  bool underline() const { return underline_; }
  bool lineThrough() const { return lineThrough_; }
  double fontSize() const { return fontSize_; }
  double lineSpacing() const { return lineSpacing_; }
  double padding() const { return padding_; }
  double letterSpacing() const { return letterSpacing_; }
  int fontWeight() const { return fontWeight_; }
  // "#AARRGGBB", as QML reads colours.
  QString fontColor() const { return fontColor_; }
  // "left", "right" or "center".
  QString alignment() const { return alignment_; }
  double designWidth() const { return designWidth_; }
  double designHeight() const { return designHeight_; }

 signals:
  void textChanged();

 private:
  std::optional<std::string> text_;
  QString fontName_ = QStringLiteral("Arial");
  bool italic_ = false, underline_ = false, lineThrough_ = false;
  double fontSize_ = 0.05, lineSpacing_ = 0, padding_ = 0, letterSpacing_ = 0;
  int fontWeight_ = 400;
  QString fontColor_;
  QString alignment_ = QStringLiteral("center");
  double designWidth_, designHeight_;
  bool cutLogged_ = false;  // a text too long to lay out is logged once
};

}  // namespace oblanto
