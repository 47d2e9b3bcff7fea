#pragma once

#include <QUrl>
#include <QVideoSink>

#include <functional>
#include <memory>
#include <optional>

#include "base/model/content_mode.h"
#include "components/volume_view_model.h"
#include "groups/video_sync.h"
#include "media/shared/model/video_timing.h"
#include "media/shared/video_player.h"
#include "media/video/video_player_clock.h"

namespace oblanto {

// Makes the player of one video file.
using VideoPlayerMaker = std::function<std::shared_ptr<VideoPlayer>(const QUrl& url, PlaybackTimers& timers)>;

// Plays one video element. The slide keeps one player per video file; a second element of the
// same slide showing the same file takes that player over instead of opening the file again,
// and leaves starting, timing and the end of the item to the element that made it.
class VideoViewModel final : public oblanto::VolumeViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(oblanto::VideoPlayer* player READ player NOTIFY playerChanged)
  Q_PROPERTY(QString fillMode READ fillMode CONSTANT)
  Q_PROPERTY(bool pausedAtStart READ pausedAtStart CONSTANT)

 public:
  VideoViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                 std::optional<QUrl> url, std::optional<ContentMode> mode,
                 const std::optional<std::filesystem::path>& mediaFolder, VideoPlayerMaker makePlayer,
                 QObject* parent = nullptr);
  ~VideoViewModel() override;

  void setSlideModel(SlideViewModel* slide) override;

  void play() override;
  void resume() override;
  void pause(bool external) override;
  void stop() override;
  // A timed stop fades the sound out and then pauses the player, so a hidden video stops decoding.
  void stop(double seconds) override;
  // Starts a player this model made: from the start offset at the content's rate. Called by
  // play() and by the view when it comes on screen.
  Q_INVOKABLE void internalPlay();
  // Shows the start's picture while the element waits for its start, for a view made ahead: its
  // start then plays on from that picture without seeking again.
  Q_INVOKABLE void cue();
  void forward(double seconds) override;
  void backward(double seconds) override;
  void skip(double to) override;
  void applyVolume(float level) override;
  void applyMasterTime(double position, double rate) override;
  std::optional<SyncTask> videoSyncTask() const override;
  float currentVolume() const override;

  // The view's frames come from the player while the view lives.
  Q_INVOKABLE void attachView(QVideoSink* sink);
  Q_INVOKABLE void detachView(QVideoSink* sink);

  VideoPlayer* player() const { return player_.get(); }
  const QUrl& url() const { return url_; }
  // The model made its player (and so starts, times and ends it).
  bool doPlay() const { return doPlay_; }
  const VideoSettings& settings() const { return settings_; }
  std::optional<ContentMode> mode() const { return mode_; }
  QString fillMode() const;
  // The video's sync with its group, once the model is on a slide.
  const VideoSync* videoSync() const { return videoSync_.get(); }

 signals:
  void playerChanged();

 private:
  void takeOrMakePlayer(SlideViewModel* slide);
  void setUpNewPlayer();
  void seekBy(SeekKind kind, double seconds);
  void itemDidPlayToEnd();
  void playerFailed();
  void cancelStopTimer();

  QUrl url_;
  std::optional<ContentMode> mode_;
  VideoSettings settings_;
  VideoPlayerMaker makePlayer_;
  std::shared_ptr<VideoPlayer> player_;
  bool doPlay_ = false;
  std::optional<PlaybackTimers::Id> stopTimer_;
  bool stopping_ = false;
  bool shownOnce_ = false;
  bool refused_ = false;  // the media name leaves its folder
  bool failed_ = false;
  bool cued_ = false;  // the player stands still at the start position
  unsigned long long starts_ = 0;  // times internalPlay() started the player
  QMetaObject::Connection endConnection_;
  QMetaObject::Connection failConnection_;
  QMetaObject::Connection readyConnection_;
  // After the player: they read it.
  VideoPlayerClock clock_{player_};
  std::unique_ptr<VideoSync> videoSync_;
};

}  // namespace oblanto
