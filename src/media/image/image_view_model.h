#pragma once

#include <QByteArray>
#include <QSize>
#include <QUrl>

#include <memory>
#include <optional>

#include "base/model/content_mode.h"
#include "components/component_view_model.h"

namespace oblanto {

// One still image: from bytes, from a given URL, or from the media file in the slide's media
// folder. The view loads and scales it.
class ImageViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(QUrl source READ source CONSTANT)
  Q_PROPERTY(QString fillMode READ fillMode CONSTANT)

 public:
  ImageViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control, std::optional<QUrl> url,
                 std::optional<QByteArray> data, ContentMode mode,
                 const std::optional<std::filesystem::path>& mediaFolder, QObject* parent = nullptr,
                 std::shared_ptr<const void> dataOwner = {});
  ~ImageViewModel() override;

  const std::optional<QUrl>& url() const { return url_; }
  const std::optional<QByteArray>& data() const { return data_; }
  ContentMode mode() const { return mode_; }
  // What the view loads: the URL, or the bytes through the inline pictures; empty when there is
  // no picture.
  QUrl source() const;
  QString fillMode() const;
  // The size to decode the picture at for a frame of width x height points on a screen of the
  // given scale: reduced to what the frame shows, never enlarged. Empty while the frame has no
  // size or the picture cannot be read.
  Q_INVOKABLE QSize decodeSize(double width, double height, double screenScale) const;
  // A picture of no content group goes to the peer as its bytes: those it holds, else those of its
  // file on this player. A picture from a web address stays.
  void sendFlingoContent(ScreenRegion region) override;
  // The most a peer takes inline.
  static constexpr qint64 kMaxHandOverBytes = qint64{48} << 20;

 private:
  // The picture's own size in pixels, read from its header once.
  QSize pixelSize() const;

  // Declared before the bytes, so that it outlives them when they are a view of what it holds.
  std::shared_ptr<const void> dataOwner_;
  std::optional<QUrl> url_;
  std::optional<QByteArray> data_;
  // The URL given with bytes that are no picture: what the view loads instead.
  std::optional<QUrl> fallbackUrl_;
  QString lentKey_;  // the bytes' key among the inline pictures
  ContentMode mode_;
  mutable std::optional<QSize> pixels_;
};

}  // namespace oblanto
