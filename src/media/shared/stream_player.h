#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVideoFrame;
class QVideoSink;

namespace oblanto {

// The states of a stream player, numbered as libVLC numbers them (the log prints the number).
enum class StreamState { nothingSpecial = 0, opening, buffering, playing, paused, stopped, ended, error };

// What a stream says about itself: the title on air and the address of its artwork (empty when it
// said none).
struct StreamMeta {
  QString nowPlaying;
  QUrl artworkUrl;
};

// A live-stream player: one media, given once, and frames handed to every attached view.
// play(), pause(), stop(), setRate() and setPosition() may be called from any thread (stop() may
// wait for the decoder, so callers that must not block run it on a worker). Everything else, the
// views and the state signal are on the main thread.
class StreamPlayer : public QObject {
  Q_OBJECT

 public:
  explicit StreamPlayer(QObject* parent = nullptr);
  ~StreamPlayer() override;

  // False when the URL cannot be opened as a media, or is the player's own API; the player then
  // has none.
  virtual bool setMedia(const QUrl& url) = 0;
  virtual std::optional<QUrl> mediaUrl() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void setRate(float rate) = 0;
  // 0.0 to 1.0 of the media.
  virtual void setPosition(float position) = 0;

  virtual int subtitleCount() const = 0;
  // The player's subtitle indexes (the first one switches subtitles off).
  virtual std::vector<int> subtitleIndexes() const = 0;
  virtual int currentSubtitleIndex() const = 0;
  virtual void setSubtitleIndex(int index) = 0;

  virtual bool hasAudioOutput() const = 0;
  // A percentage.
  virtual int audioVolume() const = 0;
  virtual void setAudioVolume(int percent) = 0;

  // Sends every level of the library's own log to ours (its notices and debug messages too).
  virtual void logToConsole() = 0;

  // Asks the server of the next media for the titles it sends between the sound (ICY), at the
  // cost of the newer HTTP stack. Before setMedia().
  virtual void askForStreamTitles() {}
  // What the stream told about itself last; metaChanged() says when it tells more.
  virtual StreamMeta meta() const { return {}; }

  void attachView(QVideoSink* sink);
  void detachView(QVideoSink* sink);
  int viewCount() const { return static_cast<int>(views_.size()); }
  // Frames handed to the views since the player was made.
  long long framesShown() const { return framesShown_; }

 signals:
  void stateChanged(oblanto::StreamState state);
  void metaChanged();

 protected:
  // On the main thread: the frame goes to every view.
  void showFrame(const QVideoFrame& frame);

 private:
  QList<QPointer<QVideoSink>> views_;
  long long framesShown_ = 0;
};

// Makes the player of one stream component.
using StreamPlayerMaker = std::function<std::shared_ptr<StreamPlayer>()>;

// Shares a player with the workers that stop it: whoever lets go last, the object goes on the main
// thread's next turn.
std::shared_ptr<StreamPlayer> sharedStreamPlayer(StreamPlayer* player);

}  // namespace oblanto
