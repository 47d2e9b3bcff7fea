/*
 * Turns a templated HTML text into a corrected rich-text document and tells its watchers when it
 * changes. The constructor and updateButtonState both go through updateTemplate, which renders the
 * template and calls updateText only for a new result. updateText cuts, imports and cuts again,
 * then drops the cached HTML that htmlText makes on demand.
 */
#include "widgets/text/html_text_view_model.h"

#include "base/logging/log.h"
#include "components/model/templated_text.h"
#include "core/main_thread.h"
#include "widgets/text/html_text_import.h"
#include "widgets/text/model/html_text_document.h"
#include "widgets/text/model/text_cut.h"

#include <QQmlEngine>
#include <QTextCursor>

namespace oblanto {

// A design size that is not above zero falls back to 1920 by 1080, which keeps the rem unit, a
// hundredth of the width, positive.
HTMLTextViewModel::HTMLTextViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                     double designWidth, double designHeight,
                                     std::optional<std::filesystem::path> mediaFolder, QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent),
      designWidth_(designWidth > 0 ? designWidth : 1920),
      designHeight_(designHeight > 0 ? designHeight : 1080),
      mediaFolder_(std::move(mediaFolder)) {
  if (const auto& d = element().data) {
    rawText_ = d->text().value_or("");
    // Compared exactly: "Middle" is drawn at the top.
    if (d->valign() && (*d->valign() == "middle" || *d->valign() == "bottom"))
      valign_ = QString::fromStdString(*d->valign());
    padding_ = d->padding().value_or(0);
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
  // An empty first render equals the initial text_, so the test for textDocument_ is what gets it
  // a document too.
  if (next == text_ && textDocument_) return;
  text_ = std::move(next);
  updateText();
}

void HTMLTextViewModel::updateText() {
  // Importing and laying out take time with the length: a text too long for a frame is cut, in
  // its markup first and then in what it shows.
  std::optional<std::string> cut = cutToBytes(text_, kLongestHtmlText);
  // text_ stays uncut, so updateTemplate compares whole renders; both document_ and the import
  // take the cut source.
  const std::string& source = cut ? *cut : text_;
  document_ = htmlTextDocument(htmlFragment(source), designWidth_);
  textDocument_ = importHtmlText(source, designWidth_, mediaFolder_);
  const int shown = textDocument_->characterCount() - 1;  // without the closing paragraph separator
  if (shown > static_cast<int>(kLongestLaidOutText)) {
    QTextCursor end(textDocument_.get());
    end.setPosition(static_cast<int>(kLongestLaidOutText));
    end.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    end.removeSelectedText();
  }
  // `shown` still holds the count from before the removal, so it tells whether the second cut
  // happened.
  if ((cut || shown > static_cast<int>(kLongestLaidOutText)) && !cutLogged_) {
    LOG_WARNING("HTML text of {} is too long to lay out in time ({} bytes); it is shown cut after {} bytes of "
                "markup or {} characters",
                name(), text_.size(), kLongestHtmlText, kLongestLaidOutText);
    cutLogged_ = true;
  }
  // The unique_ptr owns the document, so the QML engine must not delete it.
  QQmlEngine::setObjectOwnership(textDocument_.get(), QQmlEngine::CppOwnership);
  // Dropped before the signal, or a handler reading htmlText would get the previous text's HTML.
  htmlText_.reset();
  emit htmlTextChanged();
}

QString HTMLTextViewModel::htmlText() const {
  if (!htmlText_) htmlText_ = textDocument_ ? textDocument_->toHtmlWithInlinePictures() : QString();
  return *htmlText_;
}

}  // namespace oblanto
