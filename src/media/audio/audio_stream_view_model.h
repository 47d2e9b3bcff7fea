#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

#include "components/volume_view_model.h"
#include "media/shared/stream_player.h"

namespace oblanto {

// A sound stream from a URL on a slide (internet radio and the like), played through libVLC. It
// publishes whether it plays and what the stream says about itself: the title on air and its
// artwork. A stream that cannot be opened or breaks off puts the component in its error state and
// is reported (not in the first minute after start); clearing the error opens it anew.
class AudioStreamViewModel : public oblanto::VolumeViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
  Q_PROPERTY(QString filetitle READ filetitle NOTIFY filetitleChanged)
  Q_PROPERTY(QImage imageResult READ imageResult NOTIFY imageResultChanged)
  Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageResultChanged)

 public:
  AudioStreamViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                       StreamPlayerMaker makePlayer, QObject* parent = nullptr);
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
};

}  // namespace oblanto
