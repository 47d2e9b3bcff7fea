#include "media/video/video_view_model.h"

#include <QLocale>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

#include "base/logging/log.h"
#include "components/component_services.h"
#include "components/flingo_view_model.h"
#include "core/main_thread.h"
#include "media/video/slide_video_players.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"

namespace oblanto {
namespace {

// A media file name is a plain name inside the folder: no separators, no "..".
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// Whether the slide is still what its layer shows.
bool onItsLayer(PlayControl& control, const SlideViewModel* s) {
  if (s == nullptr || s->slide() == nullptr) return false;
  CurrentState& current = control.current();
  return current.observableMainSlide().model() == s || current.observableForegroundSlide().model() == s ||
         current.observableBackgroundSlide().model() == s;
}

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> out;
  for (const QString& l : QLocale::system().uiLanguages()) out.push_back(l.toStdString());
  return out;
}

}  // namespace

VideoViewModel::VideoViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                               std::optional<QUrl> url, std::optional<ContentMode> mode,
                               const std::optional<std::filesystem::path>& mediaFolder, VideoPlayerMaker makePlayer,
                               QObject* parent)
    : VolumeViewModel(std::move(content), std::move(ref), control, parent),
      mode_(mode),
      settings_(videoSettingsOf(element())),
      makePlayer_(std::move(makePlayer)) {
  const auto& data = element().data;
  if (url && url->isValid()) {
    url_ = *url;
  } else {
    const std::filesystem::path folder = mediaFolder.value_or(std::filesystem::path());
    const std::string file = data && data->mediaFile() ? *data->mediaFile() : std::string();
    if (file.empty()) {
      url_ = QUrl::fromLocalFile(QString::fromStdString(folder.string()));
    } else if (isPlainName(file)) {
      url_ = QUrl::fromLocalFile(QString::fromStdString((folder / file).string()));
    } else {
      LOG_WARNING("Video {}: media file name {} leaves its folder; not played", id(), file);
      refused_ = true;
    }
  }
}

VideoViewModel::~VideoViewModel() {
  cancelStopTimer();
  disconnect(endConnection_);
  disconnect(failConnection_);
  disconnect(readyConnection_);
}

void VideoViewModel::setSlideModel(SlideViewModel* slide) {
  ComponentViewModel::setSlideModel(slide);
  takeOrMakePlayer(slide);
  if (!videoSync_) videoSync_ = std::make_unique<VideoSync>(content().syncId, clock_, control(), slide);
}

void VideoViewModel::applyMasterTime(double position, double rate) {
  // A model showing a player another one made leaves its timing to that one.
  runOnMainSync([this, position, rate] {
    if (videoSync_ && doPlay_ && !failed_) videoSync_->applyMasterTime(position, rate);
  });
}

std::optional<SyncTask> VideoViewModel::videoSyncTask() const {
  return videoSync_ ? videoSync_->syncTask() : std::nullopt;
}

void VideoViewModel::takeOrMakePlayer(SlideViewModel* slide) {
  const std::string fileName = url_.fileName().toStdString();
  if (slide != nullptr) {
    auto& players = SlideVideoPlayers::of(*slide);
    if (player_) {
      if (doPlay_ && !players.find(url_)) players.enter(url_, player_);
      return;
    }
    if (auto shared = players.find(url_)) {
      player_ = std::move(shared);
      doPlay_ = false;
      LOG_VERBOSE("REUSE VIDEOPLAYER {}", fileName);
      emit playerChanged();
      return;
    }
  } else if (player_) {
    return;
  }
  player_ = makePlayer_(url_, control().timers());
  doPlay_ = true;
  setUpNewPlayer();
  LOG_VERBOSE("NEW VIDEOPLAYER {}: {}", fileName, player_->description().toStdString());
  if (slide != nullptr) SlideVideoPlayers::of(*slide).enter(url_, player_);
  emit playerChanged();
}

void VideoViewModel::setUpNewPlayer() {
  if (settings_.subtitle) player_->selectSubtitles(preferredLanguages());
  player_->setVolume(volume() * playerLevel());
  player_->setForwardEndTime(componentEndTime(duration(), settings_.playbackRate, settings_.startingPosition));
  endConnection_ = connect(player_.get(), &VideoPlayer::playedToEnd, this, &VideoViewModel::itemDidPlayToEnd);
  failConnection_ = connect(player_.get(), &VideoPlayer::failed, this, &VideoViewModel::playerFailed);
  if (id().find("FLINGO") != std::string::npos) {
    // Handed-over content takes its preview's place, and starts, once it can play without
    // stalling. The film keeps its own layer (the only other one of its id it can have is its
    // preview), and starts also from the web: a start asked for while a film from the web opens
    // does not always survive its opening.
    auto ready = [this] {
      if (!player_->isLikelyToKeepUp()) return;
      disconnect(readyConnection_);
      FlingoViewModel& layers = ComponentServices::of(control()).flingos();
      if (ComponentViewModel* preview = layers.preview(*this)) layers.remove(preview);
      player_->playImmediately(settings_.playbackRate);
    };
    readyConnection_ = connect(player_.get(), &VideoPlayer::likelyToKeepUpChanged, this, ready);
  }
}

void VideoViewModel::play() {
  runOnMainSync([this] {
    const unsigned long long startsBefore = starts_;
    ComponentViewModel::play();
    // The slide's own showing of a starting "startpaused" video only shows it; the player stays
    // still until an explicit play or resume.
    const bool showingByTheSlide = !shownOnce_ && content().start;
    shownOnce_ = true;
    if (pausedAtStart() && showingByTheSlide) return;
    // The view started the player as it heard that the component shows: starting it again would
    // seek back to the start, and a film cued ahead would throw its shown picture away and decode
    // it again as the change's first frames are drawn.
    if (starts_ != startsBefore) return;
    internalPlay();
  });
}

void VideoViewModel::internalPlay() {
  runOnMainSync([this] {
    if (!player_) takeOrMakePlayer(slide());
    if (!doPlay_) return;
    if (failed_) return;
    if (refused_) {
      // Refused when made: there is nothing to play, and the slide must not wait for it.
      playerFailed();
      return;
    }
    cancelStopTimer();
    if (!cued_ || !player_->hasDecoder()) player_->seek(settings_.startingPosition, false);
    cued_ = false;
    if (auto message = unsupportedRateMessage(settings_.playbackRate, player_->canPlaySlowForward(),
                                               player_->canPlayFastForward(), id())) {
      LOG_ERROR("{}", *message);
    }
    ++starts_;
    LOG_INFO("starting player {}", player_->description().toStdString());
    // A timed stop faded the output out; a new start plays at the component's level.
    applyVolume(volume() * playerLevel());
    player_->playImmediately(settings_.playbackRate);
    if (videoSync_) videoSync_->startSyncTimer();
  });
}

void VideoViewModel::cue() {
  runOnMainSync([this] {
    if (!player_) takeOrMakePlayer(slide());
    if (!doPlay_ || failed_ || refused_ || player_->wantsToPlay()) return;
    player_->cue(settings_.startingPosition);
    cued_ = true;
  });
}

void VideoViewModel::resume() {
  runOnMainSync([this] {
    ComponentViewModel::resume();
    // Continues at the content's rate, not at 1.0, so a slowed video stays slowed.
    if (player_) player_->playImmediately(settings_.playbackRate);
  });
}

void VideoViewModel::pause(bool external) {
  runOnMainSync([this, external] {
    ComponentViewModel::pause(external);
    if (!player_) return;
    LOG_INFO("pausing player {}", player_->description().toStdString());
    player_->pause();
  });
}

void VideoViewModel::stop() {
  runOnMainSync([this] {
    stopping_ = true;
    ComponentViewModel::stop();
    stopping_ = false;
    cancelStopTimer();
    if (!player_) return;
    player_->pause();
    LOG_VERBOSE("STOPPING VIDEOPLAYER: {}", player_->description().toStdString());
  });
}

void VideoViewModel::stop(double seconds) {
  runOnMainSync([this, seconds] {
    VolumeViewModel::stop(seconds);
    if (stopping_ || !player_) return;
    cancelStopTimer();
    auto pausePlayer = [this] {
      stopTimer_.reset();
      if (!player_) return;
      player_->pause();
      LOG_VERBOSE("STOPPING VIDEOPLAYER: {}", player_->description().toStdString());
    };
    if (!(seconds > 0)) {
      pausePlayer();
      return;
    }
    stopTimer_ = control().timers().start(std::chrono::milliseconds(std::llround(seconds * 1000)), pausePlayer);
  });
}

void VideoViewModel::forward(double seconds) { seekBy(SeekKind::forward, seconds); }
void VideoViewModel::backward(double seconds) { seekBy(SeekKind::backward, seconds); }
void VideoViewModel::skip(double to) { seekBy(SeekKind::absolute, to); }

void VideoViewModel::seekBy(SeekKind kind, double seconds) {
  runOnMainSync([this, kind, seconds] {
    cued_ = false;
    if (!player_) takeOrMakePlayer(slide());
    player_->seek(seekTarget(kind, player_->currentTime(), seconds), true);
    // The group hears of the jump now, not up to a second later.
    if (videoSync_ && doPlay_) videoSync_->sendVideoSync();
  });
}

void VideoViewModel::applyVolume(float level) {
  if (player_) player_->setVolume(level);
}

float VideoViewModel::currentVolume() const { return player_ ? player_->volume() : 0.0f; }

void VideoViewModel::attachView(QVideoSink* sink) {
  if (sink == nullptr) return;
  if (!player_) takeOrMakePlayer(slide());
  player_->attachView(sink);
}

void VideoViewModel::detachView(QVideoSink* sink) {
  if (sink == nullptr || !player_) return;
  player_->detachView(sink);
}

QString VideoViewModel::fillMode() const {
  return QString::fromLatin1(contentModeName(mode_.value_or(ContentMode::stretch)));
}

void VideoViewModel::itemDidPlayToEnd() {
  const bool slideHasEnd = duration().has_value();
  switch (videoEndAction(element(), pausedAtStart(), slideHasEnd)) {
    case VideoEndAction::pauseAndLoop:
      pause(true);
      player_->seek(settings_.startingPosition, false);
      break;
    case VideoEndAction::loop:
      player_->seek(settings_.startingPosition, false);
      break;
    case VideoEndAction::hide:
      hide();
      break;
    case VideoEndAction::hideAndFinish:
      // When the slide moves on, its out-transition takes the last picture off: hidden first, the
      // slide's background would show for the change.
      if (!onItsLayer(control(), slide())) hide();
      finishIfActive();
      break;
    case VideoEndAction::flingoRestart:
      player_->seek(0, true);
      player_->playImmediately(1.0);
      break;
    case VideoEndAction::flingoEnd:
      // The container that showed it is free again.
      if (auto* parent = handOver().parentComponent()) parent->handOver().clearFlingoData();
      if (id().find("FLINGO") != std::string::npos) {
        if (auto* flingo = handOver().flingoViewModel()) flingo->stop();
        stop();
      }
      break;
  }
}

void VideoViewModel::playerFailed() {
  if (failed_) return;
  failed_ = true;
  if (player_) player_->pause();
  reportError();
  // On a slide without end nothing else would move on: a broken file must not hold the show. It
  // ends by the rule of a component whose content ends, so the slide neither flashes by nor stays.
  if (!duration() && element().params && !element().params->time.loop && !element().flingoData()) {
    scheduleFinish(true, false);
  }
}

void VideoViewModel::cancelStopTimer() {
  if (stopTimer_) control().timers().cancel(*stopTimer_);
  stopTimer_.reset();
}

}  // namespace oblanto
