/*
 * Holds one still image and works out what a view loads, at what size to decode it, and what is
 * handed to a peer. The constructor settles the source, trying bytes first, then a valid URL, then
 * the element's file name in the media folder, and the other methods read what it set. Bytes for
 * display are lent to the inline pictures until the destructor withdraws them. Bytes that are no
 * picture may give way to a URL on screen, yet they remain what is handed over.
 */
#include "media/image/image_view_model.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/file_text.h"
#include "base/logging/log.h"
#include "components/component_services.h"
#include "components/model/media_file_name.h"
#include "core/image/scaled_image.h"
#include "media/image/inline_pictures.h"

namespace oblanto {
namespace {

// Asks for the format and the size without decoding pixels, so a picture damaged further on can
// still pass. A format that reports no size counts as unreadable.
bool readablePicture(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return reader.canRead() && reader.size().isValid();
}

}  // namespace

ImageViewModel::ImageViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                               std::optional<QUrl> url, std::optional<QByteArray> data, ContentMode mode,
                               const std::optional<std::filesystem::path>& mediaFolder, QObject* parent,
                               std::shared_ptr<const void> dataOwner)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent),
      dataOwner_(std::move(dataOwner)),
      mode_(mode) {
  if (data) {
    data_ = std::move(data);
    // Bytes that are no picture give way to the URL given with them, when there is one; the
    // bytes still go on a hand-over.
    if (url && url->isValid() && !readablePicture(*data_)) {
      LOG_WARNING("Image {}: its bytes are no picture; shown from {}", id(),
                  url->toString(QUrl::RemoveUserInfo).toStdString());
      fallbackUrl_ = std::move(url);
    } else {
      // Also reached by unreadable bytes that came without a valid URL. The owner is lent along
      // with the bytes, so bytes that are a view of its memory stay valid for a decode that
      // outlasts this model.
      lentKey_ = inline_pictures::lend({*data_, dataOwner_});
    }
  } else if (url && url->isValid()) {
    url_ = std::move(url);
  } else if (const auto& d = element().data; d && d->mediaFile() && mediaFolder) {
    // Checked before the join, because the path operator would drop mediaFolder altogether for an
    // absolute name.
    if (isPlainMediaName(*d->mediaFile())) {
      const std::filesystem::path file = *mediaFolder / *d->mediaFile();
      url_ = QUrl::fromLocalFile(QString::fromStdString(file.string()));
      std::error_code error;
      // This only logs: url_ is already set and stays set. The overload with an error code keeps a
      // file-system error from throwing.
      if (!std::filesystem::is_regular_file(file, error))
        LOG_WARNING("Image {}: media file {} is missing; not shown", id(), file.string());
    } else {
      LOG_WARNING("Image {}: media file name {} leaves its folder; not shown", id(), *d->mediaFile());
    }
  }
}

ImageViewModel::~ImageViewModel() {
  // The key is empty when nothing was lent. A decode already under way holds its own copy of the
  // entry.
  if (!lentKey_.isEmpty()) inline_pictures::withdraw(lentKey_);
}

void ImageViewModel::sendFlingoContent(ScreenRegion) {
  auto& services = ComponentServices::of(control());
  if (!services.flingoImage) return;
  // Bytes win here even when the view shows the fallback URL. Empty bytes end at the next test,
  // since url_ is not set when bytes were given.
  if (data_ && !data_->isEmpty()) {
    services.flingoImage(data_->toStdString());
    return;
  }
  if (!url_) return;
  // A picture on this player's disk goes over as its bytes: its path names nothing on the peer
  // and would only tell it how this player's folders lie.
  if (!url_->isLocalFile()) {
    LOG_INFO("Image {}: a picture from {} is not handed over", id(), url_->host().toStdString());
    return;
  }
  const auto bytes = readFileBytes(url_->toLocalFile().toStdString(), std::uintmax_t(kMaxHandOverBytes));
  if (!bytes) {
    // errno still holds the reason for the failed read, so it is examined before other calls can
    // overwrite it.
    if (errno == EFBIG) LOG_WARNING("Image {}: its file is more than a peer takes; not handed over", id());
    else
      LOG_WARNING("Image {}: cannot read its file to hand it over: {}", id(),
                  notRegularFile(errno) ? "it is not a regular file" : std::strerror(errno));
    return;
  }
  if (bytes->size == 0) {
    LOG_WARNING("Image {}: its file is empty; not handed over", id());
    return;
  }
  services.flingoImage(std::string(bytes->data.get(), bytes->size));
}

QUrl ImageViewModel::source() const {
  // Has to come before the test of data_: the bytes are still held beside a fallback but were
  // never lent, so lentKey_ is empty.
  if (fallbackUrl_) return *fallbackUrl_;
  if (data_) return inline_pictures::url(lentKey_);
  return url_.value_or(QUrl());
}

QSize ImageViewModel::pixelSize() const {
  if (pixels_) return *pixels_;
  auto sizeOf = [](QImageReader& reader) {
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // The reader reports the stored size, before any rotation. A 4000 x 3000 picture marked for a
    // quarter turn becomes 3000 x 4000; the mask also matches a turn of 270 degrees, which
    // contains the same bit.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    return size;
  };
  // What the view shows: the bytes, else the URL (the one given with bytes that are no picture).
  const std::optional<QUrl>& file = fallbackUrl_ ? fallbackUrl_ : url_;
  QSize size;
  if (data_ && !fallbackUrl_) {
    QBuffer buffer;
    buffer.setData(*data_);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    size = sizeOf(reader);
  } else if (file && file->isLocalFile()) {
    QImageReader reader(file->toLocalFile());
    size = sizeOf(reader);
  }
  // An invalid size, as for a web URL or an unreadable file, is cached too and not tried again.
  pixels_ = size;
  return size;
}

QSize ImageViewModel::decodeSize(double width, double height, double screenScale) const {
  // Written as negations so that NaN is refused along with zero and negative sizes.
  if (!(width > 0) || !(height > 0)) return {};
  const QSize pixels = pixelSize();
  if (!pixels.isValid() || pixels.isEmpty()) return {};
  const int longest = maxPixelSize(pixels.width(), pixels.height(), width, height, mode_, screenScale);
  const int own = std::max(pixels.width(), pixels.height());
  // A limit of zero or less, or one no smaller than the longer side, means the picture is decoded
  // at its own size.
  if (longest <= 0 || longest >= own) return pixels;
  const double factor = static_cast<double>(longest) / own;
  // For 4000 x 3000 pixels and a limit of 1000 the factor is 0.25, giving 1000 x 750. The floor of
  // 1 keeps a very thin picture from rounding to an empty size: 5000 x 2 at a limit of 100 gives
  // 100 x 1.
  return {std::max(1, static_cast<int>(std::lround(pixels.width() * factor))),
          std::max(1, static_cast<int>(std::lround(pixels.height() * factor)))};
}

QString ImageViewModel::fillMode() const {
  return QString::fromLatin1(contentModeName(mode_));
}

}  // namespace oblanto
