/*
 * Lays out the model's rich text in design pixels and draws it scaled to the item. A change of
 * model, text, design size or padding goes through relayout, which wraps and measures the
 * document; paint relies on that stored height.
 */
#include "widgets/text/html_text_canvas.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>

#include "base/logging/log.h"

namespace oblanto {

HtmlTextCanvas::HtmlTextCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  // The item's size only enters the scale in paint, so a repaint is enough.
  connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
  connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void HtmlTextCanvas::setModel(HTMLTextViewModel* model) {
  if (model_ == model) return;
  disconnect(textChanged_);
  model_ = model;
  if (model_) textChanged_ = connect(model_, &HTMLTextViewModel::htmlTextChanged, this, &HtmlTextCanvas::relayout);
  emit modelChanged();
  relayout();
}

void HtmlTextCanvas::setDesignWidth(double w) {
  if (w == designWidth_) return;
  designWidth_ = w;
  relayout();
}

void HtmlTextCanvas::setDesignHeight(double h) {
  if (h == designHeight_) return;
  designHeight_ = h;
  relayout();
}

void HtmlTextCanvas::setPadding(double p) {
  if (p == padding_) return;
  padding_ = p;
  relayout();
}

void HtmlTextCanvas::relayout() {
  document_ = model_ ? model_->textDocument() : nullptr;
  textHeight_ = 0;
  if (document_) {
    // A negative width would switch wrapping off in Qt, so padding wider than the design width
    // gives 0.
    document_->setTextWidth(std::max(0.0, designWidth_ - 2 * padding_));
    textHeight_ = document_->documentLayout()->documentSize().height();
  }
  emit layoutChanged();
  update();
}

void HtmlTextCanvas::paint(QPainter* painter) {
  if (!document_ || document_->isEmpty()) {
    LOG_VERBOSE("hmtl text not created yet");
    return;
  }
  // Both are divisors in the scale below.
  if (designWidth_ <= 0 || designHeight_ <= 0) return;
  const QString valign = model_ ? model_->verticalAlignment() : QString();
  // Text taller than the design height overflows evenly when centred: 1200 in 1080 starts at -60.
  const double top = valign == u"middle"   ? (designHeight_ - textHeight_) / 2
                     : valign == u"bottom" ? designHeight_ - textHeight_ - padding_
                                           : padding_;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  // Scaling comes before the shift, so padding and top count in design pixels: at half scale a
  // padding of 20 covers 10.
  painter->scale(width() / designWidth_, height() / designHeight_);
  painter->translate(padding_, top);
  document_->drawContents(painter);
  painter->restore();
}

}  // namespace oblanto
