#include "widgets/text/html_text_view_model.h"

#include "components/model/templated_text.h"
#include "core/main_thread.h"
#include "widgets/text/html_text_import.h"
#include "widgets/text/model/html_text_document.h"

#include <QQmlEngine>

namespace oblanto {

HTMLTextViewModel::HTMLTextViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                     double designWidth, double designHeight, QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent),
      designWidth_(designWidth > 0 ? designWidth : 1920),
      designHeight_(designHeight > 0 ? designHeight : 1080) {
  if (const auto& d = element().data) {
    rawText_ = d->text.value_or("");
    // Compared exactly: "Middle" is drawn at the top.
    if (d->valign && (*d->valign == "middle" || *d->valign == "bottom")) valign_ = QString::fromStdString(*d->valign);
    padding_ = d->padding.value_or(0);
  }
  if (element().params) isInput_ = element().params->isinput;
  updateTemplate();
}

void HTMLTextViewModel::updateButtonState() {
  ComponentViewModel::updateButtonState();
  runOnMainSync([this] { updateTemplate(); });
}

void HTMLTextViewModel::updateTemplate() {
  std::string next = renderTemplatedText(rawText_, mustacheData());
  if (next == text_ && textDocument_) return;
  text_ = std::move(next);
  updateText();
}

void HTMLTextViewModel::updateText() {
  document_ = htmlTextDocument(htmlFragment(text_), designWidth_);
  textDocument_ = importHtmlText(text_, designWidth_);
  QQmlEngine::setObjectOwnership(textDocument_.get(), QQmlEngine::CppOwnership);
  htmlText_.reset();
  emit htmlTextChanged();
}

QString HTMLTextViewModel::htmlText() const {
  if (!htmlText_) htmlText_ = textDocument_ ? textDocument_->toHtml() : QString();
  return *htmlText_;
}

}  // namespace oblanto
