#pragma once

#include <QAudioOutput>
#include <QImage>
#include <QMediaPlayer>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <optional>

#include "components/volume_view_model.h"
#include "media/audio/audio_file_tags.h"

namespace oblanto {
class ChannelMappedPlayer;
}

namespace oblanto {

// One sound file on a slide, played from its cut beginning through the default output. A looping
// component restarts it each time its loop interval runs out; one that does not loop hides at the
// end of the file (handed-over content that plays without end starts again). With a channel
// assignment the file plays instead through the channel-mapped player, each of its channels on
// the chosen channel of the output, at the content's speed, always from the top. The panel shows
// the file's title and artwork.
class AudioViewModel : public oblanto::VolumeViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QImage image READ image CONSTANT)
  Q_PROPERTY(bool hasImage READ hasImage CONSTANT)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)

 public:
  // Without `url` the file is `media_file` in the group's media folder; `library` names the files
  // of the media library (none when the state has none).
  AudioViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control, std::optional<QUrl> url,
                 const std::optional<std::filesystem::path>& mediaFolder, const MediaType* library,
                 QObject* parent = nullptr);
  ~AudioViewModel() override;

  void play() override;
  void resume() override;
  void pause(bool external) override;
  using VolumeViewModel::stop;
  void stop() override;
  void forward(double seconds) override;
  void backward(double seconds) override;
  void skip(double seconds) override;

  void applyVolume(float level) override;
  float currentVolume() const override;

  QString title() const { return title_; }
  const QImage& image() const { return image_; }
  bool hasImage() const { return !image_.isNull(); }
  bool isPlaying() const { return isPlaying_; }
  // Its sound is heard: the file has moved on since it was played from its start. A started
  // file takes a while to sound, on a loaded machine more than a second.
  bool isSounding() const { return sounding_; }
  const QUrl& url() const { return url_; }
  bool hasSound() const { return playable_; }
  bool loops() const { return loops_; }
  // The file's length in seconds; 0 when it is no sound.
  double fileLength() const { return tags_.lengthSeconds; }
  QMediaPlayer& player() { return player_; }
  // The channel-mapped player; none on the file path.
  ChannelMappedPlayer* engine() { return engine_.get(); }
  // When the looper restarts the sound next; none while none is pending.
  std::optional<TimePoint> nextLoopRestart() const;

 signals:
  void isPlayingChanged();
  // Once for each play from the start, as it begins to be heard.
  void soundStarted();

 private:
  void setPlaying(bool v);
  void seekTo(double seconds);
  void pausePlayback();
  void endOfFile();
  // The looper: one pending restart at a time.
  void startLoop();
  void pauseLoop();
  void resumeLoop();
  void stopLoop();
  void scheduleLoop(double seconds);
  void loopFired();
  double cutBeginning() const;

  QUrl url_;
  SoundFileTags tags_;
  QString title_;
  QImage image_;
  bool playable_ = false;
  bool loops_ = false;
  bool isPlaying_ = false;
  bool sounding_ = false;
  qint64 startPosition_ = 0;
  QAudioOutput output_;
  QMediaPlayer player_;
  std::optional<qint64> pendingPosition_;
  std::optional<PlaybackTimers::Id> loopTimer_;
  std::optional<double> remainingTime_;
  std::unique_ptr<ChannelMappedPlayer> engine_;
};

}  // namespace oblanto
