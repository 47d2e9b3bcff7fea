#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "media/pdf/pdf_view_model.h"

class QPdfPageRenderer;
class QSGTexture;

namespace oblanto {

class PdfFile;

// One page of a PDF model's document, rendered off the main thread at the pixels the item shows
// it at (its size in points times the screen's scale), kept to the page's aspect by the model's
// mode: fit letterboxes, fill covers (the view clips), stretch distorts the page to the frame.
// Qt Pdf draws the page's /Rotate and a media box anywhere on the page itself; nothing here turns
// or shifts the page again. Until the page is rendered the item shows nothing.
class PdfPageImage : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(oblanto::PDFViewModel* model READ model WRITE setModel NOTIFY modelChanged)
  // The document's 0-based page to show; -1 shows nothing.
  Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
  // The page is drawn at the item's present size.
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

 public:
  explicit PdfPageImage(QQuickItem* parent = nullptr);
  ~PdfPageImage() override;

  PDFViewModel* model() const { return model_.data(); }
  void setModel(PDFViewModel* model);
  int page() const { return page_; }
  void setPage(int page);
  bool ready() const { return ready_; }
  // The last rendered picture (tests and benchmarks).
  const QImage& image() const { return image_; }

  // The pixel size a page of `pagePoints` is rendered at in a frame of `framePixels`.
  static QSize renderSize(QSizeF pagePoints, QSize framePixels, ContentMode mode);

 signals:
  void modelChanged();
  void pageChanged();
  void readyChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

 private:
  // Renders from the model's document as it is now.
  void takeDocument();
  void request();
  void rendered(int page, QSize size, const QImage& image, quint64 requestId);
  void setReady(bool ready);
  QSize framePixels() const;

  QPointer<PDFViewModel> model_;
  // The document outlives the renderer that reads it.
  std::shared_ptr<PdfFile> file_;
  std::unique_ptr<QPdfPageRenderer> renderer_;
  ContentMode mode_ = ContentMode::stretch;
  int page_ = -1;
  quint64 pending_ = 0;
  QSize pendingSize_;
  int pendingPage_ = -1;
  QImage image_;
  int imagePage_ = -1;
  bool imageChanged_ = false;
  bool ready_ = false;
};

}  // namespace oblanto
