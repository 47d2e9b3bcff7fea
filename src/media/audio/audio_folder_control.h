#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "media/audio/audio_view_model.h"
#include "media/audio/model/audio_folder_pace.h"
#include "playback/model/random_source.h"
#include "playback/playback_timers.h"

namespace oblanto {

// The playlist of a sound folder and the track that plays now. Tracks play one after the other
// in random order; a track fades out over the last second of its file while the next one starts,
// and sounds on until its fade has ended. The fade begins once the next track is heard, which
// takes a while after it starts. After the last track the playlist is shuffled again.
class AudioFolderControl : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made with its folder model.")
  Q_PROPERTY(oblanto::AudioViewModel* model READ model NOTIFY modelChanged)
  // A new text at every track change: the view of the track is made anew.
  Q_PROPERTY(QString trackId READ trackId NOTIFY modelChanged)

 public:
  static constexpr double kFadeDuration = 1.0;
  // The longest an ending track waits at its level for the next one to be heard.
  static constexpr double kLongestWaitForSound = 2.0;

  // The tracks are the sound files of the content's `media_folder` in the media library, found in
  // `mediaFolder`; none without either. `random` shuffles them (the controller's when empty).
  AudioFolderControl(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                     const std::optional<std::filesystem::path>& mediaFolder, const MediaType* library,
                     RandomBelow random = {}, QObject* parent = nullptr);
  ~AudioFolderControl() override;

  AudioViewModel* model() const { return model_.get(); }
  QString trackId() const { return trackId_; }
  const std::vector<QUrl>& playlist() const { return playlist_; }
  std::size_t index() const { return index_; }
  // When the current track's fade-out starts; none while no change is pending.
  std::optional<TimePoint> nextTrackTime() const;
  double remainingDuration() const { return remainingDuration_; }
  // Tracks that fade out and still sound.
  std::size_t endingTracks() const { return ending_.size(); }
  bool silent() const { return pace_.silent(); }

  // Arms the change to the next track for the current track's length.
  void scheduleNextTrack();
  // The next track starts at once; the current one fades out once the next is heard.
  void fadeOut();
  void nextTrack();

  // The folder's life cycle, for its model.
  void playTrack();
  void resumeTrack();
  void pauseTrack();
  void stopTrack(double fade);

 signals:
  void modelChanged();

 private:
  struct EndingTrack {
    std::uint64_t serial;
    std::shared_ptr<AudioViewModel> track;
    // The start of its fade while it waits for the next track, then its stop.
    std::optional<PlaybackTimers::Id> timer;
    bool fading = false;
  };
  std::shared_ptr<AudioViewModel> makeTrack(const std::optional<QUrl>& url);
  void loadTrack();
  void armTimer(double seconds);
  void cancelTimer();
  // Re-arms the change after a pause with the time it had left.
  void rearm();
  // Keeps `track` sounding while it fades out over `fade` seconds, then stops it.
  void retire(const std::shared_ptr<AudioViewModel>& track, double fade);
  // Keeps `track` sounding at its level until `next` is heard, then retires it with the fade.
  void retireWhenHeard(const std::shared_ptr<AudioViewModel>& track, AudioViewModel* next);
  void beginFade(std::uint64_t ending, double fade);
  std::vector<EndingTrack>::iterator findEnding(std::uint64_t serial);
  void stopEndingTracks();

  std::shared_ptr<ContentType> content_;
  ContentRef ref_;
  PlayControl& control_;
  const MediaType* library_;
  RandomBelow random_;
  std::vector<QUrl> playlist_;
  std::size_t index_ = 0;
  QString trackId_;
  std::shared_ptr<AudioViewModel> model_;
  std::vector<EndingTrack> ending_;
  std::uint64_t nextEndingSerial_ = 1;
  std::optional<PlaybackTimers::Id> nextTrackTimer_;
  double remainingDuration_ = 0;
  AudioFolderPace pace_;
};

}  // namespace oblanto
