#pragma once

#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "components/volume_view_model.h"
#include "media/shared/stream_player.h"
#include "media/stream/epg_model.h"

class QVideoSink;

namespace oblanto {

// Plays a live stream (any URL the stream player opens) for a "stream" element, with its
// channel's programme guide shown over the lower part for a few seconds after each start: in
// after 1 s, out at the first tick of a repeating 6 s timer.
class StreamViewModel final : public oblanto::VolumeViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(bool showEPG READ showEPG NOTIFY showEPGChanged)
  Q_PROPERTY(oblanto::EPGModel* epg READ epg NOTIFY epgChanged)

 public:
  // A looping stream restarts at most this often, so a dead server is not hammered.
  static constexpr std::chrono::milliseconds kLoopRestartInterval{1000};
  static constexpr std::chrono::milliseconds kGuideIn{1000};
  static constexpr std::chrono::milliseconds kGuideTick{6000};

  StreamViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                  const StreamPlayerMaker& makePlayer, QObject* parent = nullptr);
  ~StreamViewModel() override;

  void play() override;
  void resume() override;
  void pause(bool external) override;
  // Stops the player (any thread), then the base stop on the main thread.
  void stop() override;
  using VolumeViewModel::stop;
  void applyVolume(float level) override;
  float currentVolume() const override;
  void clearError() override;

  // Guide timers, then play. Called by play() and by the view when it comes on screen.
  Q_INVOKABLE void startStream();
  // The view left the screen: the player stops on a worker, so the interface never waits for it;
  // the base stop follows on the main thread when the model is still there.
  Q_INVOKABLE void stopInBackground();
  // The view's frames come from the player while the view lives.
  Q_INVOKABLE void attachView(QVideoSink* sink);
  Q_INVOKABLE void detachView(QVideoSink* sink);

  // The player's state callback, on the main thread.
  void mediaPlayerStateChanged(StreamState state);

  StreamPlayer* player() const { return player_.get(); }
  bool showEPG() const { return showEPG_; }
  EPGModel* epg() const { return epg_.get(); }
  bool hasMedia() const { return hasMedia_; }

 signals:
  void showEPGChanged();
  void epgChanged();

 private:
  void loadEPG();
  void takeGuide(const std::string& id, const std::shared_ptr<const ChannelGuide>& guide);
  std::string epgId() const;
  void setShowEPG(bool v);
  void scheduleGuideTick();
  void restartLoop();
  void cancel(std::optional<PlaybackTimers::Id>& timer);

  std::shared_ptr<StreamPlayer> player_;
  std::optional<PlaybackTimers::Id> epgTimer_;
  std::vector<PlaybackTimers::Id> guideInTimers_;
  std::optional<PlaybackTimers::Id> restartTimer_;
  std::optional<TimePoint> lastRestart_;
  std::optional<StreamState> lastState_;  // the player's last report
  bool showEPG_ = false;
  std::shared_ptr<EPGModel> epg_;  // shared with the channel's other stream components
  bool hasMedia_ = false;
  bool loop_ = false;
  bool subtitle_ = false;
  // A restart stopped the player; its stop is no end of the stream. Until the player opens again.
  bool restarting_ = false;
  // The stream failed since its last start: its end is not looped, until it is played again.
  bool failed_ = false;
  // The component stopped the player itself: the stop that follows is no end of the stream.
  std::shared_ptr<std::atomic<bool>> ownStop_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace oblanto
