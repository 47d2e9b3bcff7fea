#include "programmatic/viooh_component_view_model.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

#include "base/logging/cloud_log.h"
#include "base/number_text.h"
#include "components/model/endpoint_template.h"
#include "core/network_access_rule.h"
#include "core/ruled_network_access_manager.h"
#include "playback/play_control.h"
#include "programmatic/answer_description.h"
#include "programmatic/model/viooh_media_kind.h"
#include "programmatic/viooh_app.h"

namespace oblanto {
namespace {

void logComponent(const std::string& text) { DDLogCloud(text, LogLevel::notice); }

std::string componentUrlText(const QUrl& url) { return url.toString().toStdString(); }

// A display time the timers, the bid and the proof of play can all take: finite, above zero, at
// most a day.
constexpr double kMaxDisplaySeconds = 24 * 60 * 60;

}  // namespace

VioohComponentViewModel::VioohComponentViewModel(std::shared_ptr<ContentType> content, ContentRef ref,
                                                 PlayControl& control, std::optional<QUrl> url,
                                                 std::optional<double> duration, bool original,
                                                 std::optional<bool> continuous, VioohServices services,
                                                 QObject* parent)
    : VolumeViewModel(std::move(content), std::move(ref), control, parent),
      original_(original),
      app_(VioohApp::of(control)),
      services_(std::move(services)),
      retryDelay_(services_.firstRetry) {
  const DataType* data = element().data.get();
  continuous_ = continuous ? *continuous : (data && data->continuous.value_or(false));
  double seconds = 0;
  if (duration) seconds = *duration;
  else if (element().params) seconds = static_cast<double>(element().params->time.duration);
  if (std::isfinite(seconds) && seconds > 0 && seconds <= kMaxDisplaySeconds) {
    vioohDuration_ = seconds;
  } else {
    logComponent("VIOOH: the display time " + formatFixed(seconds, 6) + " s of component " + this->id() +
                 " is refused (it must lie above 0 and at most a day); the component shows nothing");
  }
  if (url) {
    std::string text = url->toString().toStdString();
    // Template data fills the path and query only: it never picks the host the bid goes to.
    if (text.find("{{") != std::string::npos) {
      const EndpointAddress rendered = renderEndpointAddress(text, mustacheData());
      if (!rendered.refusal.empty()) {
        logComponent("VIOOH: bid URL refused: " + rendered.refusal);
        text.clear();
      } else {
        text = rendered.url;
      }
    }
    const QUrl parsed = addressFromText(QString::fromStdString(text));
    if (isWebAddress(parsed)) url_ = parsed;
  }
  QPointer<VioohComponentViewModel> self(this);
  control.timers().post([self] {
    if (self) self->prepareAd(true);
  });
}

VioohComponentViewModel::~VioohComponentViewModel() { endChain(); }

std::int64_t VioohComponentViewModel::bidDurationMillis() const {
  if (!vioohDuration_) return 0;
  return static_cast<std::int64_t>(std::trunc(*vioohDuration_)) * 1000;
}

void VioohComponentViewModel::cancelTimer(std::optional<PlaybackTimers::Id>& timer) {
  if (timer) control().timers().cancel(*timer);
  timer.reset();
}

void VioohComponentViewModel::prepareAd(bool first) {
  if (ended_ || !vioohDuration_ || preparing_) return;
  if (!first && !continuous_) return;
  preparing_ = true;
  const int generation = generation_;
  QPointer<VioohComponentViewModel> self(this);
  requestBid([self, generation](std::optional<VioohBiddingResponse> bid) {
    if (!self || self->generation_ != generation) return;
    if (!bid) {
      self->adFailed();
      return;
    }
    VioohBiddingResponse info = *bid;
    self->loadMedia(info, [self, generation, info](std::shared_ptr<ComponentViewModel> model) {
      if (!self || self->generation_ != generation) return;
      if (!model) {
        self->adFailed();
        return;
      }
      self->adReady(VioohType{std::move(model), info});
    });
  });
}

void VioohComponentViewModel::requestBid(std::function<void(std::optional<VioohBiddingResponse>)> done) {
  // The client of the moment: a settings load may have replaced the one this component was made with.
  std::shared_ptr<VioohApp> app = VioohApp::of(control());
  if (!app) {
    logComponent("Viooh component without a Viooh app");
    done(std::nullopt);
    return;
  }
  // The creative and the proof of play belong to the client that won the bid: a component made
  // before the first client came would otherwise spend bids on ads it can never show.
  app_ = app;
  app->bid(url_, bidDurationMillis(), mustacheData(), std::move(done));
}

void VioohComponentViewModel::loadMedia(const VioohBiddingResponse& bid,
                                        std::function<void(std::shared_ptr<ComponentViewModel>)> done) {
  if (!app_) {
    logComponent("error while requsting data based on returned bid: " + describe(bid));
    done(nullptr);
    return;
  }
  const VioohCreative creative = app_->creative(bid);
  if (!creative.url || !creative.record) {
    done(nullptr);
    return;
  }
  const std::string name = creative.record->id.value_or("noId");
  const QUrl url = *creative.url;
  if (creative.local) {
    done(makeMediaModel(creative.record->type, name, url));
    return;
  }
  QPointer<VioohComponentViewModel> self(this);
  remoteMediaType(url, [self, name, url, done = std::move(done)](MediaTypeEnum kind) {
    if (!self) return;
    done(self->makeMediaModel(kind, name, url));
  });
}

void VioohComponentViewModel::remoteMediaType(const QUrl& url, std::function<void(MediaTypeEnum)> done) {
  // The probe asks what a GET gets and stops at the headers: the creative is downloaded once, by
  // the view or by the client's cache.
  if (!probeNetwork_) probeNetwork_ = std::make_unique<RuledNetworkAccessManager>();
  QNetworkRequest request(url);
  request.setTransferTimeout(static_cast<int>(services_.probeTimeout.count()));
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = probeNetwork_->get(request);
  struct Probe {
    int status = 0;
    QString contentType;
    FetchHeaders headers;
  };
  auto probe = std::make_shared<Probe>();
  auto take = [reply, probe] {
    probe->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    probe->contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    probe->headers = reply->rawHeaderPairs();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, take] {
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code >= 300 && code < 400) return;  // a redirect being followed
    take();
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, this, [reply, probe, take, url, done = std::move(done)] {
    reply->deleteLater();
    if (probe->status == 0) take();
    if (probe->status == 0) {
      logComponent("viooh could not reach media of " + componentUrlText(url) + " with error " +
                   reply->errorString().toStdString());
      done(MediaTypeEnum::NONE);
      return;
    }
    if (probe->status != 200) {
      logComponent("viooh media form url: " + componentUrlText(url) + "; failed with status code " +
                   std::to_string(probe->status) + " and description " +
                   answerDescription(url.toString(), probe->status, probe->headers) + ", but no error was thrown");
      done(MediaTypeEnum::NONE);
      return;
    }
    done(vioohMediaTypeForMimeType(probe->contentType.toStdString()));
  });
}

std::shared_ptr<ComponentViewModel> VioohComponentViewModel::makeMediaModel(MediaTypeEnum type, const std::string& name,
                                                                            const QUrl& url) {
  ComponentType kind;
  const VastMediaModelMaker* maker = nullptr;
  switch (type) {
    case MediaTypeEnum::IMAGE:
      kind = ComponentType::image;
      maker = &services_.makeImageModel;
      break;
    case MediaTypeEnum::VIDEO:
      kind = ComponentType::video;
      maker = &services_.makeVideoModel;
      break;
    case MediaTypeEnum::AUDIO:
      kind = ComponentType::audio;
      maker = &services_.makeAudioModel;
      break;
    case MediaTypeEnum::PDF:
      kind = ComponentType::document;
      maker = &services_.makeDocumentModel;
      break;
    case MediaTypeEnum::NONE:
    default: return nullptr;
  }
  if (!*maker) return nullptr;
  auto copy = ContentType::derived(element(), kind, volume());
  if (kind == ComponentType::video) copy->data->startpaused = paused();
  ContentRef ref = content();
  ref.kind = std::string(keywordOf(kind));
  ref.name = name;
  return (*maker)(std::move(copy), ref, control(), url, mode_);
}

void VioohComponentViewModel::adReady(VioohType ad) {
  preparing_ = false;
  retryDelay_ = services_.firstRetry;
  nextViooh_ = std::move(ad);
  // The first ad waits for the view; a later one for the end of the shown one, unless that came already.
  if (visible_ && (!currentViooh_ || waitingForNext_)) playNext();
}

void VioohComponentViewModel::adFailed() {
  preparing_ = false;
  if (!continuous_ || ended_) return;
  QPointer<VioohComponentViewModel> self(this);
  cancelTimer(retryTimer_);
  retryTimer_ = control().timers().start(retryDelay_, [self] {
    if (!self) return;
    self->retryTimer_.reset();
    self->prepareAd(false);
  });
  retryDelay_ = std::min(retryDelay_ * 2, services_.lastRetry);
}

void VioohComponentViewModel::play() {
  VolumeViewModel::play();
  // Never from its view: a slide prepared ahead has its views built off screen, and an ad put up
  // there would be timed and proved without a viewer.
  appear();
}

void VioohComponentViewModel::appear() {
  if (visible_ || ended_) return;
  visible_ = true;
  playNext();
}

void VioohComponentViewModel::disappear() { endChain(); }

void VioohComponentViewModel::playNext() {
  if (!visible_ || !nextViooh_ || ended_) return;
  endCurrentPlay();
  currentViooh_ = std::move(nextViooh_);
  nextViooh_.reset();
  waitingForNext_ = false;
  cancelTimer(displayTimer_);
  // The play counts from the creative's first picture, not from when it was put up: a creative
  // that never shows one did not play.
  shownAt_.reset();
  playProved_ = false;
  setModel(currentViooh_->model);
  watchForFailure(currentViooh_->model);
  // Counted again from the first picture; a creative that never shows one goes after this.
  startDisplayTimer();
  if (continuous_) prepareAd(false);
}

void VioohComponentViewModel::startDisplayTimer() {
  cancelTimer(displayTimer_);
  QPointer<VioohComponentViewModel> self(this);
  displayTimer_ = control().timers().start(std::chrono::milliseconds(std::llround(*vioohDuration_ * 1000)), [self] {
    if (!self) return;
    self->displayTimer_.reset();
    self->displayTimeOver();
  });
}

void VioohComponentViewModel::pictureShown(ComponentViewModel* model) {
  if (model == nullptr || model != model_.get() || playProved_ || shownAt_) return;
  // The play and the display time count from the first picture (a video's view says so at every
  // frame): the ad is on screen for all the time its proof says.
  shownAt_ = control().timers().now();
  if (displayTimer_) startDisplayTimer();
}

void VioohComponentViewModel::watchForFailure(const std::shared_ptr<ComponentViewModel>& model) {
  QPointer<VioohComponentViewModel> self(this);
  auto failed = [self, shown = model.get()] {
    if (!self || shown != self->model_.get() || !shown->hasError() || self->playProved_) return;
    // A creative that stops on an error played only until then, if at all.
    logComponent("VIOOH: creative " + shown->name() + " failed to play");
    self->endCurrentPlay();
  };
  QObject::connect(model.get(), &ComponentViewModel::errorChanged, this, failed);
  failed();
}

void VioohComponentViewModel::displayTimeOver() {
  endCurrentPlay();
  if (!continuous_) {
    ended_ = true;
    currentViooh_.reset();
    setModel(nullptr);
    return;
  }
  if (nextViooh_) {
    playNext();
    return;
  }
  // The old ad stays on screen until the next one plays.
  waitingForNext_ = true;
}

void VioohComponentViewModel::endCurrentPlay() {
  if (!currentViooh_ || playProved_ || !vioohDuration_) return;
  playProved_ = true;
  if (!shownAt_) {
    logComponent("VIOOH: creative " + currentViooh_->model->name() +
                 " never showed a picture; no proof of play is sent for it");
    return;
  }
  const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(control().timers().now() - *shownAt_);
  const auto planned = static_cast<std::int64_t>(std::trunc(*vioohDuration_ * 1000));
  const std::int64_t ms = std::clamp<std::int64_t>(shown.count(), 0, planned);
  if (ms <= 0) return;  // never on screen
  if (!app_) {
    logComponent("Viooh app missing from player");
    return;
  }
  app_->proofOfPlay(currentViooh_->info, *shownAt_, ms, mustacheData());
}

void VioohComponentViewModel::endChain() {
  if (ended_ && !displayTimer_ && !retryTimer_ && playProved_) return;
  ended_ = true;
  ++generation_;
  cancelTimer(displayTimer_);
  cancelTimer(retryTimer_);
  endCurrentPlay();
  nextViooh_.reset();
}

void VioohComponentViewModel::setModel(std::shared_ptr<ComponentViewModel> model) {
  if (model == model_) return;
  if (model) {
    model->play();
    if (paused()) model->pause(true);
  }
  // A leaving view may still draw the old model while it goes.
  if (model_) {
    model_->stop(0);
    leaving_.push_back(std::move(model_));
  }
  while (leaving_.size() > 3) leaving_.pop_front();
  model_ = std::move(model);
  emit modelChanged();
}

void VioohComponentViewModel::stop(double seconds) {
  endChain();
  if (model_) model_->stop(0);
  VolumeViewModel::stop(seconds);
}

void VioohComponentViewModel::pause(bool external) {
  VolumeViewModel::pause(external);
  if (model_) model_->pause(external);
}

void VioohComponentViewModel::resume() {
  VolumeViewModel::resume();
  if (model_) model_->resume();
}

}  // namespace oblanto
