#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

#include "components/volume_view_model.h"
#include "programmatic/model/viooh_messages.h"
#include "programmatic/vast_services.h"

class QNetworkAccessManager;

namespace oblanto {

class VioohApp;

// What a VIOOH component shows its creatives with (the factory hands in the player's image,
// video, audio and document models) and its pauses.
struct VioohServices {
  VastMediaModelMaker makeImageModel;
  VastMediaModelMaker makeVideoModel;
  VastMediaModelMaker makeAudioModel;
  VastMediaModelMaker makeDocumentModel;
  std::chrono::milliseconds probeTimeout{60000};
  // A continuous component without a bid or media tries again after these, doubling.
  std::chrono::milliseconds firstRetry{5000};
  std::chrono::milliseconds lastRetry{60000};
};

// One ad: the media model that shows it and the bid answer it came from.
struct VioohType {
  std::shared_ptr<ComponentViewModel> model;
  VioohBiddingResponse info;
};

// The ads won on the VIOOH exchange as one component: it bids through the controller's client as
// soon as it is made, turns the won creative into an image, video, audio or document model, shows
// it once it is played (its slide shown, not when its view is built ahead off screen) for the
// display time counted from the creative's first picture, and proves the play after it with the
// time it was on screen (shorter when the ad is taken off early) and the moment it came on screen.
// Continuous, it bids for the next ad while one is shown and hands over at the end of the display
// time, or when the next ad is ready later; without a bid or media it tries again after 5 s, then
// 10, 20 and at most 60 s, and the old ad stays on screen until the next one plays.
// Stopping the component, or its view going, ends the chain: no bids for an empty screen.
// Main thread.
class VioohComponentViewModel final : public oblanto::VolumeViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(oblanto::ComponentViewModel* model READ model NOTIFY modelChanged)

 public:
  // `url` none bids at the client's bidding URL; `duration` none takes the element's; `continuous`
  // none the configuration's. The factory makes it for a slide's "viooh" element (no URL, no
  // duration, original), the ad manager for its "viooh" plan elements (their duration).
  VioohComponentViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                          std::optional<QUrl> url, std::optional<double> duration, bool original,
                          std::optional<bool> continuous, VioohServices services, QObject* parent = nullptr);
  ~VioohComponentViewModel() override;

  using VolumeViewModel::stop;
  void stop(double seconds) override;
  void pause(bool external) override;
  void resume() override;
  // Its slide is shown, or the ad slot shows it: it appears.
  void play() override;

  // The component is on screen for the first time / its view went for good.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void disappear();
  // The view of `model` drew its first picture: its play counts from now.
  Q_INVOKABLE void pictureShown(oblanto::ComponentViewModel* model);

  ComponentViewModel* model() const { return model_.get(); }
  bool continuous() const { return continuous_; }
  bool original() const { return original_; }
  // Seconds each ad is shown; none when the duration was refused (then nothing is bid).
  std::optional<double> vioohDuration() const { return vioohDuration_; }
  const std::optional<QUrl>& url() const { return url_; }
  const std::optional<VioohType>& currentViooh() const { return currentViooh_; }
  const std::optional<VioohType>& nextViooh() const { return nextViooh_; }
  bool waitingForNext() const { return waitingForNext_; }
  bool isShown() const { return visible_; }
  // The duration a bid asks for: whole seconds times 1000.
  std::int64_t bidDurationMillis() const;

 signals:
  void modelChanged();

 private:
  void prepareAd(bool first);
  void requestBid(std::function<void(std::optional<VioohBiddingResponse>)> done);
  void loadMedia(const VioohBiddingResponse& bid, std::function<void(std::shared_ptr<ComponentViewModel>)> done);
  void remoteMediaType(const QUrl& url, std::function<void(MediaTypeEnum)> done);
  std::shared_ptr<ComponentViewModel> makeMediaModel(MediaTypeEnum type, const std::string& name, const QUrl& url);
  void adReady(VioohType ad);
  void adFailed();
  void playNext();
  void startDisplayTimer();
  void displayTimeOver();
  void endCurrentPlay();
  void setModel(std::shared_ptr<ComponentViewModel> model);
  // An error of the shown creative's model ends its play there.
  void watchForFailure(const std::shared_ptr<ComponentViewModel>& model);
  void cancelTimer(std::optional<PlaybackTimers::Id>& timer);
  void endChain();

  bool continuous_ = false;
  bool original_ = false;
  std::optional<ContentMode> mode_;
  std::shared_ptr<VioohApp> app_;
  std::optional<VioohType> currentViooh_;
  std::optional<VioohType> nextViooh_;
  bool waitingForNext_ = false;
  std::optional<double> vioohDuration_;
  std::shared_ptr<ComponentViewModel> model_;
  std::deque<std::shared_ptr<ComponentViewModel>> leaving_;
  bool visible_ = false;
  bool ended_ = false;
  bool preparing_ = false;
  std::optional<QUrl> url_;
  VioohServices services_;
  std::unique_ptr<QNetworkAccessManager> probeNetwork_;
  // The shown ad's play: since its first picture (none before it), and whether its proof went out.
  std::optional<TimePoint> shownAt_;
  bool playProved_ = true;
  std::optional<PlaybackTimers::Id> displayTimer_;
  std::optional<PlaybackTimers::Id> retryTimer_;
  std::chrono::milliseconds retryDelay_;
  // Answers for a chain that has ended are dropped.
  int generation_ = 0;
};

}  // namespace oblanto
