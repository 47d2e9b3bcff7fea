#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "components/volume_view_model.h"
#include "media/shared/stream_player.h"

namespace oblanto {

// A sound stream from a URL on a slide (internet radio and the like), played through libVLC. It
// publishes whether it plays and what the stream says about itself: the title on air and its
// artwork, read from the web or from a file of the media folder. A stream that cannot be opened
// or breaks off puts the component in its error state and is reported (not in the first minute
// after start); clearing the error opens it anew. Without a stream URL it plays in silence.
class AudioStreamViewModel : public oblanto::VolumeViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
  Q_PROPERTY(QString filetitle READ filetitle NOTIFY filetitleChanged)
  Q_PROPERTY(QImage imageResult READ imageResult NOTIFY imageResultChanged)
  Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageResultChanged)

 public:
  // `mediaFolder` holds the only files the stream's artwork may name.
  AudioStreamViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                       StreamPlayerMaker makePlayer, std::optional<std::filesystem::path> mediaFolder = std::nullopt,
                       QObject* parent = nullptr);
  ~AudioStreamViewModel() override;

  // Opens the stream's URL in a fresh player; it plays after play() or resume().
  virtual void loadStream();

  void play() override;
  void resume() override;
  void pause(bool external) override;
  using VolumeViewModel::stop;
  void stop() override;
  void clearError() override;
  void applyVolume(float level) override;
  float currentVolume() const override;

  bool isPlaying() const { return isPlaying_; }
  QString filetitle() const { return filetitle_; }
  const QImage& imageResult() const { return imageResult_; }
  bool hasImage() const { return !imageResult_.isNull(); }
  StreamPlayer* player() const { return player_.get(); }

 signals:
  void isPlayingChanged();
  void filetitleChanged();
  void imageResultChanged();

 private:
  void setPlaying(bool v);
  void startPlayer();
  void stateChanged(StreamState state);
  void metaChanged();
  void failed();
  // Shows the artwork the stream names now: kept while it names the same, fetched from the web
  // or read from the media folder when it names another.
  void showArtwork(const QUrl& url);
  void setImage(const QImage& image);

  StreamPlayerMaker makePlayer_;
  std::shared_ptr<StreamPlayer> player_;
  std::optional<QUrl> url_;
  bool isPlaying_ = false;
  // Play was asked for and no pause or stop came since.
  bool wanted_ = false;
  // The current player failed; reported once.
  bool failed_ = false;
  QString filetitle_;
  QImage imageResult_;
  std::optional<std::filesystem::path> mediaFolder_;
  QUrl artworkUrl_;               // what the shown (or awaited) artwork was read from
  std::uint64_t artworkAsk_ = 0;  // only the answer to the latest ask is shown
};

}  // namespace oblanto
