#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <memory>

class QPdfDocument;

namespace oblanto {

// One opened PDF document with what it reads from: bytes stay in memory as long as the document,
// since pages are read from them on demand. Shared by the model and the views that render it, so
// a view still rendering keeps it alive after the model went away. Main thread; the renderer's
// worker reads the document under Qt Pdf's own lock.
class PdfFile {
 public:
  // None when the bytes or the file do not open as a PDF.
  static std::shared_ptr<PdfFile> fromData(const QByteArray& bytes);
  static std::shared_ptr<PdfFile> fromFile(const QString& path);
  ~PdfFile();
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  QPdfDocument* document() const { return document_.get(); }
  int pageCount() const;
  // The page's size in points as shown, its /Rotate applied; empty for a page it lacks.
  QSizeF pageSize(int page) const;

 private:
  PdfFile();

  QByteArray bytes_;
  QBuffer buffer_;
  std::unique_ptr<QPdfDocument> document_;
};

}  // namespace oblanto
