#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QTextDocument>
#include <QtQml/qqmlregistration.h>

#include "widgets/text/html_text_view_model.h"

namespace oblanto {

// Paints an HTML text component's rich text over the item: laid out in design pixels (`designWidth`
// by `designHeight`) inside the padding, placed at the top, middle or bottom by the model's
// vertical alignment, and scaled to the item's size.
class HtmlTextCanvas : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(oblanto::HTMLTextViewModel* model READ model WRITE setModel NOTIFY modelChanged)
  Q_PROPERTY(double designWidth READ designWidth WRITE setDesignWidth NOTIFY layoutChanged)
  Q_PROPERTY(double designHeight READ designHeight WRITE setDesignHeight NOTIFY layoutChanged)
  // In design pixels, on the left, right and top or bottom.
  Q_PROPERTY(double padding READ padding WRITE setPadding NOTIFY layoutChanged)
  // The height the whole text needs at the design width less the padding.
  Q_PROPERTY(double textHeight READ textHeight NOTIFY layoutChanged)

 public:
  explicit HtmlTextCanvas(QQuickItem* parent = nullptr);

  HTMLTextViewModel* model() const { return model_; }
  void setModel(HTMLTextViewModel* model);
  double designWidth() const { return designWidth_; }
  void setDesignWidth(double w);
  double designHeight() const { return designHeight_; }
  void setDesignHeight(double h);
  double padding() const { return padding_; }
  void setPadding(double p);
  double textHeight() const { return textHeight_; }

  void paint(QPainter* painter) override;

 signals:
  void modelChanged();
  void layoutChanged();

 private:
  // Lays the text out again on the GUI thread, so that painting only draws.
  void relayout();

  QPointer<HTMLTextViewModel> model_;
  QPointer<QTextDocument> document_;
  QMetaObject::Connection textChanged_;
  double designWidth_ = 1920, designHeight_ = 1080, padding_ = 0, textHeight_ = 0;
};

}  // namespace oblanto
