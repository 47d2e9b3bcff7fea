#pragma once

#include <QMediaPlayer>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAudioOutput;
class QThread;
class QVideoFrame;
class QVideoSink;

namespace oblanto {

// What a decoder reports of itself, as one snapshot.
struct MediaDecoderState {
  QMediaPlayer::MediaStatus status = QMediaPlayer::NoMedia;
  QMediaPlayer::PlaybackState playback = QMediaPlayer::StoppedState;
  qint64 positionMs = 0;
  qint64 durationMs = 0;
  double rate = 1.0;
  bool seekable = false;
  // The subtitle tracks' languages ("" when a track does not say).
  std::vector<std::string> trackLanguages;
  // The calls the decoder had run when it took the snapshot.
  unsigned long long callsDone = 0;
};

// Why a decoder reports.
enum class MediaDecoderReport { status, duration, tracks, position, error };

// One QMediaPlayer with its sound output and video sink, on the decoders' thread, where its
// waits for the pipeline hold up nobody. Made on the main thread, moved to the decoders' thread
// at once and deleted there (deleteLater); every other call runs on that thread.
class MediaDecoder final : public QObject {
  Q_OBJECT

 public:
  using FrameFeed = std::function<void(const QVideoFrame&)>;

  // `serial` goes with every report, so the owner knows a report of a decoder it let go.
  MediaDecoder(unsigned serial, FrameFeed feed);
  ~MediaDecoder() override;

  // The thread all decoders live on; started on first use, kept for the run.
  static QThread& decodersThread();

  // Opens `source` (none: a player without media).
  void open(const QUrl& source, float volume);
  QMediaPlayer& player() { return *player_; }
  void setVolume(float volume);
  // The call numbered `call` has run.
  void callDone(unsigned long long call) { callsDone_ = call; }

 signals:
  void reported(unsigned serial, oblanto::MediaDecoderReport report, const oblanto::MediaDecoderState& state,
                const QString& error);
  void subtitleText(unsigned serial, const QString& text);

 private:
  void report(MediaDecoderReport report, const QString& error = {});

  unsigned serial_;
  FrameFeed feed_;
  unsigned long long callsDone_ = 0;
  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> audio_;
  std::unique_ptr<QVideoSink> sink_;
};

}  // namespace oblanto

Q_DECLARE_METATYPE(oblanto::MediaDecoderState)
Q_DECLARE_METATYPE(oblanto::MediaDecoderReport)
