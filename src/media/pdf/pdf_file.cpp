#include "media/pdf/pdf_file.h"

#include <QPdfDocument>

namespace oblanto {

PdfFile::PdfFile() : document_(std::make_unique<QPdfDocument>()) {}

PdfFile::~PdfFile() {
  // The document reads from the buffer until it is closed.
  document_.reset();
}

std::shared_ptr<PdfFile> PdfFile::fromData(const QByteArray& bytes) {
  std::shared_ptr<PdfFile> file(new PdfFile());
  file->bytes_ = bytes;
  file->buffer_.setData(file->bytes_);
  if (!file->buffer_.open(QIODevice::ReadOnly)) return nullptr;
  // A device that is not sequential is read at once.
  file->document_->load(&file->buffer_);
  if (file->document_->status() != QPdfDocument::Status::Ready) return nullptr;
  return file;
}

std::shared_ptr<PdfFile> PdfFile::fromFile(const QString& path) {
  std::shared_ptr<PdfFile> file(new PdfFile());
  if (file->document_->load(path) != QPdfDocument::Error::None) return nullptr;
  if (file->document_->status() != QPdfDocument::Status::Ready) return nullptr;
  return file;
}

int PdfFile::pageCount() const { return document_->pageCount(); }

QSizeF PdfFile::pageSize(int page) const {
  if (page < 0 || page >= pageCount()) return {};
  return document_->pagePointSize(page);
}

}  // namespace oblanto
