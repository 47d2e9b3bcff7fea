/*
 * Draws one page of a model's PDF in a Qt Quick item. Changes of model, document, page, size,
 * window or screen scale lead to request(), which works out the pixel size and asks the renderer
 * for a picture unless a fitting one is there or on its way. The answer comes back through
 * rendered(), which stores the picture and schedules a repaint, and updatePaintNode() then makes a
 * texture of it. pending_ holds the id of the one request still wanted, 0 for none.
 */
#include "media/pdf/pdf_page_image.h"

#include <QPdfPageRenderer>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

#include "base/logging/log.h"
#include "media/pdf/pdf_file.h"

namespace oblanto {

// Without this flag the scene graph does not call updatePaintNode().
PdfPageImage::PdfPageImage(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

PdfPageImage::~PdfPageImage() {
  // The renderer's worker ends before the document it reads goes.
  renderer_.reset();
  file_.reset();
}

void PdfPageImage::setModel(PDFViewModel* model) {
  if (model_ == model) return;
  if (model_) disconnect(model_, &PDFViewModel::documentChanged, this, nullptr);
  model_ = model;
  // A fetched document opens after the view was made.
  if (model_) connect(model_, &PDFViewModel::documentChanged, this, &PdfPageImage::takeDocument);
  takeDocument();
  emit modelChanged();
}

// The old renderer goes before file_ is replaced, since its worker may still be reading that
// document. The mode is picked up here as well.
void PdfPageImage::takeDocument() {
  renderer_.reset();
  file_ = model_ ? model_->file() : nullptr;
  mode_ = model_ ? model_->mode() : ContentMode::stretch;
  if (file_) {
    renderer_ = std::make_unique<QPdfPageRenderer>();
    renderer_->setRenderMode(QPdfPageRenderer::RenderMode::MultiThreaded);
    renderer_->setDocument(file_->document());
    connect(renderer_.get(), &QPdfPageRenderer::pageRendered, this,
            [this](int page, QSize size, const QImage& image, QPdfDocumentRenderOptions, quint64 id) {
              rendered(page, size, image, id);
            });
  }
  request();
}

void PdfPageImage::setPage(int page) {
  if (page_ == page) return;
  page_ = page;
  emit pageChanged();
  request();
}

QSize PdfPageImage::renderSize(QSizeF pagePoints, QSize framePixels, ContentMode mode) {
  if (framePixels.isEmpty()) return {};
  if (mode == ContentMode::stretch) return framePixels;
  if (!(pagePoints.width() > 0) || !(pagePoints.height() > 0)) return {};
  const double across = framePixels.width() / pagePoints.width();
  const double down = framePixels.height() / pagePoints.height();
  const double scale = mode == ContentMode::fit ? std::min(across, down) : std::max(across, down);
  const double w = std::round(pagePoints.width() * scale), h = std::round(pagePoints.height() * scale);
  // A page far thinner than the frame still gets a pixel; a size past what an image can hold none.
  if (!std::isfinite(w) || !std::isfinite(h) || w > 32767 || h > 32767) return {};
  return {std::max(1, static_cast<int>(w)), std::max(1, static_cast<int>(h))};
}

// Rounded down, so a frame narrower or lower than one pixel counts as empty; without a window the
// scale is 1.
QSize PdfPageImage::framePixels() const {
  const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const double w = std::floor(width() * scale), h = std::floor(height() * scale);
  if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > 32767 || h > 32767) return {};
  return {static_cast<int>(w), static_cast<int>(h)};
}

void PdfPageImage::request() {
  const QSize size = renderer_ && page_ >= 0 ? renderSize(file_->pageSize(page_), framePixels(), mode_) : QSize();
  if (size.isEmpty()) {
    // A laid-out frame whose picture would have no pixels, or too many, draws nothing.
    if (renderer_ && page_ >= 0 && width() > 0 && height() > 0) LOG_VERBOSE("Failed to create CGContext");
    pending_ = 0;
    // A picture of the same page is kept while the frame is unusable, though no longer ready; one
    // of another page must not stay on screen.
    if (page_ != imagePage_ || !renderer_) {
      image_ = {};
      imagePage_ = -1;
      imageChanged_ = true;
      update();
    }
    setReady(false);
    return;
  }
  // Back at the size of the present picture, for instance after a resize was undone: an answer
  // still under way is no longer wanted.
  if (imagePage_ == page_ && image_.size() == size) {
    pending_ = 0;
    setReady(true);
    return;
  }
  if (pending_ != 0 && pendingSize_ == size && pendingPage_ == page_) return;
  // The old page stays until the new one is there, unless another page was asked for.
  if (imagePage_ != page_) setReady(false);
  // Overwriting pending_ is what abandons an earlier request: its answer then fails the id check
  // in rendered().
  pendingSize_ = size;
  pendingPage_ = page_;
  pending_ = renderer_->requestPage(page_, size);
}

void PdfPageImage::rendered(int page, QSize size, const QImage& image, quint64 requestId) {
  if (requestId != pending_ || page != page_) return;
  pending_ = 0;
  image_ = image.size() == size ? image : QImage();
  if (image_.isNull()) LOG_VERBOSE("Failed to create CGContext");
  // -1 after a failed render keeps request() from taking the page as done, so the next call asks
  // again.
  imagePage_ = image_.isNull() ? -1 : page;
  imageChanged_ = true;
  update();
  setReady(!image_.isNull());
}

void PdfPageImage::setReady(bool ready) {
  if (ready_ == ready) return;
  ready_ = ready;
  emit readyChanged();
}

void PdfPageImage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) {
    // The node's rectangle depends on the item's size, so it needs a repaint even when request()
    // finds nothing new to render.
    update();
    request();
  }
}

void PdfPageImage::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) request();
}

// Runs while the scene graph synchronises, with the main thread blocked under a threaded render
// loop, so the members are read without a lock.
QSGNode* PdfPageImage::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (image_.isNull() || window() == nullptr) {
    delete node;
    imageChanged_ = false;
    return nullptr;
  }
  if (node == nullptr) {
    node = window()->createImageNode();
    // The node deletes its texture when it gets another one or is deleted itself.
    node->setOwnsTexture(true);
    // A new node has no texture yet, even if the picture is an old one.
    imageChanged_ = true;
  }
  if (imageChanged_) {
    node->setTexture(window()->createTextureFromImage(image_));
    imageChanged_ = false;
  }
  node->setFiltering(QSGTexture::Linear);
  // Centred in the frame at the size it was rendered for; stretch fills the frame.
  const double scale = window()->effectiveDevicePixelRatio();
  // Pixels back to points: 464 x 600 pixels at scale 2 cover 232 x 300, which in an item 400 wide
  // starts at x = 84.
  QSizeF shown(image_.width() / scale, image_.height() / scale);
  if (mode_ == ContentMode::stretch) shown = size();
  node->setRect(QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown));
  return node;
}

}  // namespace oblanto
