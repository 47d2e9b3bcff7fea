#include "media/stream/stream_view_model.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QVideoSink>

#include <cmath>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "core/main_thread.h"
#include "playback/play_control.h"
#include "playback/view_state.h"
#include "playlist/model/epg_data.h"

namespace oblanto {

StreamViewModel::StreamViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                 const StreamPlayerMaker& makePlayer, QObject* parent)
    : VolumeViewModel(std::move(content), std::move(ref), control, parent), player_(makePlayer()) {
  const auto& data = element().data;
  loop_ = element().params && element().params->time.loop;
  subtitle_ = data && data->subtitle.value_or(false);

  const std::optional<std::string> text = templatedURL();
  const QUrl url = text ? QUrl(QString::fromStdString(*text), QUrl::StrictMode) : QUrl();
  if (text && url.isValid() && !url.scheme().isEmpty() && player_->setMedia(url)) {
    hasMedia_ = true;
  } else {
    LOG_WARNING("could not create media with url {}", text.value_or("(none)"));
  }
  player_->setRate(data && data->speed() ? *data->speed() : 1.0f);
  if (settings::advancedLogging.get()) player_->logToConsole();
  connect(player_.get(), &StreamPlayer::stateChanged, this, &StreamViewModel::mediaPlayerStateChanged);
  loadEPG();
}

StreamViewModel::~StreamViewModel() {
  cancel(epgTimer_);
  cancel(restartTimer_);
  for (PlaybackTimers::Id id : guideInTimers_) control().timers().cancel(id);
  // The player goes with the model: stopped, its views and events let go (on a worker).
  ownStop_->store(true);
  disconnect(player_.get(), nullptr, this, nullptr);
}

void StreamViewModel::cancel(std::optional<PlaybackTimers::Id>& timer) {
  if (timer) control().timers().cancel(*timer);
  timer.reset();
}

std::string StreamViewModel::epgId() const {
  const MetaType* entry = MetaType::first("epgid", element().metadata());
  return entry && entry->value ? *entry->value : "";
}

void StreamViewModel::takeGuide(const std::string& id, const std::shared_ptr<const ChannelGuide>& guide) {
  epg_ = EPGModel::shared(id, guide, control().timers().clock());
  // Every start of a stream of the channel shows the programme on air, also where the guide is
  // on screen already: a guide shown again later has moved on.
  epg_->showProgrammeOnAir();
}

void StreamViewModel::loadEPG() {
  // Once, as the stream is made: a guide the store gets later is for the streams made after it.
  const std::string id = epgId();
  if (auto guide = EPGData::shared().epgData(id)) takeGuide(id, guide);
}

void StreamViewModel::setShowEPG(bool v) {
  if (showEPG_ == v) return;
  showEPG_ = v;
  emit showEPGChanged();
}

void StreamViewModel::scheduleGuideTick() {
  epgTimer_ = control().timers().start(kGuideTick, [this] {
    epgTimer_.reset();
    if (showEPG_) setShowEPG(false);
    scheduleGuideTick();
  });
}

void StreamViewModel::startStream() {
  runOnMainSync([this] {
    // A new start replaces the repeating timer; the earlier one would only pile up.
    cancel(epgTimer_);
    scheduleGuideTick();
    std::shared_ptr<PlaybackTimers::Id> self = std::make_shared<PlaybackTimers::Id>(0);
    *self = control().timers().start(kGuideIn, [this, self] {
      std::erase(guideInTimers_, *self);
      setShowEPG(true);
    });
    guideInTimers_.push_back(*self);
    ownStop_->store(false);
    failed_ = false;
    // Without a media (the warning was logged as it was made) it plays nothing; its guide shows.
    if (!hasMedia_) return;
    // A player whose stream failed, ended or stopped without our stop stands on its dead input,
    // which a play alone does not open again.
    if (lastState_ == StreamState::error || lastState_ == StreamState::ended || lastState_ == StreamState::stopped) {
      restarting_ = true;
      player_->stop();
    }
    player_->play();
  });
}

void StreamViewModel::play() {
  runOnMainSync([this] { ComponentViewModel::play(); });
  startStream();
}

void StreamViewModel::resume() {
  runOnMainSync([this] { ComponentViewModel::resume(); });
  LOG_DEBUG("Stream resumed");
  ownStop_->store(false);
  player_->play();
}

void StreamViewModel::pause(bool external) {
  runOnMainSync([this, external] { ComponentViewModel::pause(external); });
  LOG_DEBUG("stream paused");
  player_->pause();
}

void StreamViewModel::stop() {
  LOG_DEBUG("stream stopped");
  ownStop_->store(true);
  player_->stop();
  runOnMainSync([this] {
    cancel(restartTimer_);
    ComponentViewModel::stop();
  });
}

void StreamViewModel::stopInBackground() {
  LOG_DEBUG("stream stopped");
  ownStop_->store(true);
  cancel(restartTimer_);
  QPointer<StreamViewModel> model(this);
  QThreadPool::globalInstance()->start([player = player_, model] {
    player->stop();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model] {
          if (model) model->ComponentViewModel::stop();
        },
        Qt::QueuedConnection);
  });
}

void StreamViewModel::attachView(QVideoSink* sink) { player_->attachView(sink); }

void StreamViewModel::detachView(QVideoSink* sink) { player_->detachView(sink); }

void StreamViewModel::applyVolume(float level) {
  if (player_->hasAudioOutput()) player_->setAudioVolume(static_cast<int>(std::lround(level * 100)));
}

float StreamViewModel::currentVolume() const {
  return player_->hasAudioOutput() ? static_cast<float>(player_->audioVolume()) / 100.0f : 0.0f;
}

void StreamViewModel::clearError() {
  ComponentViewModel::clearError();
  if (ViewState* state = viewState()) state->setError(false);
}

void StreamViewModel::restartLoop() {
  if (restartTimer_) return;
  const TimePoint now = control().timers().now();
  if (lastRestart_ && now - *lastRestart_ < kLoopRestartInterval) {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*lastRestart_ + kLoopRestartInterval - now);
    restartTimer_ = control().timers().start(wait, [this] {
      restartTimer_.reset();
      restartLoop();
    });
    return;
  }
  // A failed stream is not tried again by itself: a new play is, whether or not the component's
  // error was cleared meanwhile.
  if (ownStop_->load() || failed_) return;
  lastRestart_ = now;
  restarting_ = true;
  player_->stop();
  player_->setPosition(0.0f);
  player_->play();
}

void StreamViewModel::mediaPlayerStateChanged(StreamState state) {
  LOG_DEBUG("Media state is now: {}", static_cast<int>(state));
  lastState_ = state;
  switch (state) {
    case StreamState::opening: restarting_ = false; break;
    case StreamState::stopped:
    case StreamState::ended:
      // Our own stop, or the stop of a restart under way, is no end of the stream.
      if (loop_ && !ownStop_->load() && !restarting_) restartLoop();
      break;
    case StreamState::buffering: {
      LOG_DEBUG("Media state is buffering");
      if (!subtitle_ || player_->subtitleCount() < 1) break;
      const std::vector<int> indexes = player_->subtitleIndexes();
      if (indexes.size() < 2) break;
      const int wanted = indexes.back();
      if (wanted == player_->currentSubtitleIndex()) break;
      LOG_INFO("Setting sub title index to: {}", wanted);
      player_->setSubtitleIndex(wanted);
      LOG_INFO("Current Subtitle index is: {}", player_->currentSubtitleIndex());
      break;
    }
    case StreamState::error:
      failed_ = true;
      if (auto url = player_->mediaUrl()) {
        LOG_ERROR("error loading stream with url: {}", url->toString(QUrl::FullyEncoded).toStdString());
      } else {
        LOG_ERROR("error loading stream for component: {}", name());
      }
      if (!hasError()) reportError();
      break;
    default: break;
  }
}

}  // namespace oblanto
