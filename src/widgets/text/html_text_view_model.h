#pragma once

#include <QString>
#include <QTextDocument>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "components/component_view_model.h"
#include "widgets/text/html_text_pictures.h"

namespace oblanto {

// A fragment of HTML with inline styles, rendered from its template over the template data,
// wrapped in the component's fixed document and imported as corrected rich text (see
// importHtmlText). The view paints that document in design pixels.
class HTMLTextViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  // The corrected rich text; empty until the first render.
  Q_PROPERTY(QTextDocument* textDocument READ textDocument NOTIFY htmlTextChanged)
  Q_PROPERTY(bool hasHtml READ hasHtml NOTIFY htmlTextChanged)
  // The same as HTML, for an input component's editable field, its pictures carried inline.
  Q_PROPERTY(QString htmlText READ htmlText NOTIFY htmlTextChanged)
  Q_PROPERTY(bool isInput READ isInput CONSTANT)
  // "top", "middle" or "bottom".
  Q_PROPERTY(QString verticalAlignment READ verticalAlignment CONSTANT)
  Q_PROPERTY(double padding READ padding CONSTANT)
  Q_PROPERTY(double designWidth READ designWidth CONSTANT)
  Q_PROPERTY(double designHeight READ designHeight CONSTANT)

 public:
  // Pictures of the text come from `mediaFolder` only (see GuardedHtmlDocument).
  HTMLTextViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control, double designWidth,
                    double designHeight, std::optional<std::filesystem::path> mediaFolder = std::nullopt,
                    QObject* parent = nullptr);

  void updateButtonState() override;
  // Renders the template again; the document is rebuilt only when the rendered text changed.
  void updateTemplate();
  void updateText();

  const std::string& rawText() const { return rawText_; }
  const std::string& text() const { return text_; }
  // The document of the fixed wrapper, as the content describes it (lengths in rem).
  const std::string& document() const { return document_; }
  QTextDocument* textDocument() const { return textDocument_.get(); }
  QString htmlText() const;
  bool hasHtml() const { return textDocument_ && !textDocument_->isEmpty(); }
  bool isInput() const { return isInput_; }
  QString verticalAlignment() const { return valign_; }
  double padding() const { return padding_; }
  double designWidth() const { return designWidth_; }
  double designHeight() const { return designHeight_; }

 signals:
  void htmlTextChanged();

 private:
  std::string rawText_;
  std::string text_;
  std::string document_;
  std::unique_ptr<GuardedHtmlDocument> textDocument_;
  bool cutLogged_ = false;                   // a text too long to lay out is logged once
  mutable std::optional<QString> htmlText_;  // made when first asked for
  bool isInput_ = false;
  QString valign_ = QStringLiteral("top");
  double padding_ = 0;
  double designWidth_, designHeight_;
  std::optional<std::filesystem::path> mediaFolder_;
};

}  // namespace oblanto
