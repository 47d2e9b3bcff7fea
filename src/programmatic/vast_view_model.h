#pragma once

#include <QMetaObject>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "base/model/content_mode.h"
#include "components/component_view_model.h"
#include "programmatic/vast_data_controller.h"
#include "programmatic/vast_services.h"

namespace oblanto {

// Holds the model a VAST component shows now; the view observes it. The models it let go stay
// alive a little longer, for the views that still draw them while they leave.
class MainVastController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by its VAST component.")
  Q_PROPERTY(oblanto::ComponentViewModel* model READ model NOTIFY modelChanged)

 public:
  explicit MainVastController(QObject* parent = nullptr) : QObject(parent) {}
  ComponentViewModel* model() const { return model_.get(); }
  const std::shared_ptr<ComponentViewModel>& shared() const { return model_; }
  void setModel(std::shared_ptr<ComponentViewModel> model);

 signals:
  void modelChanged();

 private:
  std::shared_ptr<ComponentViewModel> model_;
  std::deque<std::shared_ptr<ComponentViewModel>> leaving_;
};

// The creatives of a VAST ad tag as one component: a data controller loads the current cycle,
// its creatives show one after another, each for its Duration, counted from its first picture;
// then the component ends, or, continuous, the next cycle (prefetched when this one started)
// follows. Impressions go out when a document's first creative is on screen, tracking events at
// their offsets from there; a creative that ends early still sends what is due within a second.
// The same model stands for a wrapper (a nested component, which tells its parent when its
// creative is on screen and when it has ended) and for the ad tags of the ad manager, which may
// hand in a model to show instead when the ad is not ready at once. Main thread.
class VastViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(oblanto::MainVastController* controller READ controller CONSTANT)
  Q_PROPERTY(bool didReachEnd READ didReachEnd NOTIFY didReachEndChanged)

 public:
  // `url` none takes the configuration's (a template over the component's data); `continuous`
  // none takes the configuration's.
  VastViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control, std::optional<QUrl> url,
                bool original, std::optional<bool> continuous, std::shared_ptr<ComponentViewModel> alternateModel,
                VastServices services, VastChain chain = {}, QObject* parent = nullptr);
  ~VastViewModel() override;

  using ComponentViewModel::stop;
  void stop(double seconds) override;
  // A slide made ahead of a change that has no time has its ad tag asked for once it comes on
  // screen.
  void setSlideModel(SlideViewModel* slide) override;
  // Its slide is shown, or the component it is nested in shows it: it appears.
  void play() override;

  // The component is on screen for the first time: its sequence starts.
  Q_INVOKABLE void appear();
  // The view of `model` drew its first picture.
  Q_INVOKABLE void pictureShown(oblanto::ComponentViewModel* model);

  // The seconds the prepared creatives of the current cycle take, nested wrappers' included.
  double totalDuration() const;

  MainVastController* controller() const { return controller_; }
  bool didReachEnd() const { return didReachEnd_; }
  bool continuous() const { return continuous_; }
  bool original() const { return original_; }
  std::optional<ContentMode> mode() const { return mode_; }
  std::pair<double, double> size() const { return size_; }
  const std::optional<QUrl>& url() const { return url_; }
  int index() const { return index_; }
  VastDataController* currentController() const { return current_.get(); }
  VastDataController* nextController() const { return next_.get(); }

  // The content mode of a configuration's fit: absent or "cover" fill, "fit" and "contain" fit,
  // "stretch" none (stretch), any other text fill.
  static std::optional<ContentMode> modeOf(const std::optional<std::string>& contentfit);

 signals:
  void didReachEndChanged();
  // A creative of this component (or of a nested one) is on screen: its first picture came.
  void creativeShown();

 private:
  std::shared_ptr<VastDataController> makeController() const;
  // Asks for the ad tag held back until the slide came on screen.
  void loadHeldBack();
  void resumeCurrentController(bool allowAlternate);
  void readinessChanged();
  void startSequence();
  void show(std::size_t index);
  void showModel(std::shared_ptr<ComponentViewModel> model);
  void onScreen();
  void advance(bool failed);
  void prefetchNextController();
  void switchToNextController();
  void cancelElementTimers();
  void setDidReachEnd();
  // Ends the component; with `waitMinimum` no earlier than the minimum play time after it appeared.
  void finish(bool waitMinimum);

  MainVastController* controller_;
  bool continuous_ = false;
  bool original_ = false;
  int index_ = 0;
  std::optional<ContentMode> mode_;
  std::pair<double, double> size_{16, 9};
  std::optional<QUrl> url_;
  bool didReachEnd_ = false;
  VastServices services_;
  VastChain chain_;
  std::shared_ptr<VastDataController> current_;
  std::shared_ptr<VastDataController> next_;
  std::shared_ptr<ComponentViewModel> alternateModel_;
  QMetaObject::Connection readyToPlayObserver_;
  QMetaObject::Connection endOfPlaybackObserver_;
  QMetaObject::Connection nestedShownObserver_;
  QMetaObject::Connection nestedFailureObserver_;
  QMetaObject::Connection onScreenObserver_;
  bool loadHeldBack_ = false;
  bool visible_ = false;
  bool stopped_ = false;
  bool waitingForPicture_ = false;
  bool shownInCycle_ = false;
  std::optional<PlaybackTimers::Id> endTimer_;
  std::optional<PlaybackTimers::Id> firstPictureTimer_;
  std::optional<PlaybackTimers::Id> finishTimer_;
  TimePoint appearedAt_;
};

}  // namespace oblanto
