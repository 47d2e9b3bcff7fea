#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/model/content_mode.h"
#include "components/model/advertising_app_source.h"
#include "components/transition_look.h"
#include "components/volume_view_model.h"
#include "media/dynamic/dynamic_app_watch.h"
#include "media/dynamic/dynamic_sources.h"
#include "playback/animation_controller.h"
#include "playback/model/component_playlist_controller.h"

namespace oblanto {

class MediaType;

// Holds the model of the element on screen; the view observes it. The models it let go stay
// alive a little longer, for the views that still show them while they leave.
class DynamicComponentController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by its dynamic component.")
  Q_PROPERTY(oblanto::ComponentViewModel* model READ model NOTIFY modelChanged)

 public:
  explicit DynamicComponentController(QObject* parent = nullptr) : QObject(parent) {}
  ComponentViewModel* model() const { return model_.get(); }
  const std::shared_ptr<ComponentViewModel>& shared() const { return model_; }
  void setModel(std::shared_ptr<ComponentViewModel> model);

 signals:
  void modelChanged();

 private:
  std::shared_ptr<ComponentViewModel> model_;
  std::deque<std::shared_ptr<ComponentViewModel>> leaving_;
};

// Makes the model of an element of one media kind (url, content mode); none while that kind
// cannot be shown. The factory hands them in: a kind makes no other kind itself.
using ElementModelMaker = std::function<std::shared_ptr<ComponentViewModel>(
    std::shared_ptr<ContentType> content, const ContentRef& ref, PlayControl& control, const QUrl& url,
    std::optional<ContentMode> mode)>;

// A changing list of media elements, one at a time, in the component's frame: the files of a
// media-library folder, the items of a feed (fetched from the web only, their media from the web or
// the media folder: the network access rule), or an advertising app's playlist. Each element shows
// for its duration less the transition; a pause keeps the time left. Everything runs on the main
// thread; only the reading of the folder's video lengths runs on a worker, and its result is
// taken over on the main thread.
class DynamicComponentViewModel final : public oblanto::VolumeViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(oblanto::DynamicComponentController* controller READ controller CONSTANT)
  Q_PROPERTY(oblanto::BaseMainAnimationController* animationController READ animationController CONSTANT)
  Q_PROPERTY(int index READ index NOTIFY indexChanged)
  Q_PROPERTY(int elementCount READ elementCount NOTIFY elementsChanged)
  // One entry per element for the thumbnail strip: "title" and "preview" (a file URL or empty).
  Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY elementsChanged)
  Q_PROPERTY(int transitionCounter READ transitionCounter NOTIFY indexChanged)
  Q_PROPERTY(QString pageControllerMode READ pageControllerModeText CONSTANT)
  Q_PROPERTY(bool hasMediaFolder READ hasMediaFolder CONSTANT)
  Q_PROPERTY(bool controls READ controls CONSTANT)
  // The automatic change: the configured transition, a fade of 0.5 s without one.
  Q_PROPERTY(oblanto::TransitionLook normalIn READ normalIn CONSTANT)
  Q_PROPERTY(oblanto::TransitionLook normalOut READ normalOut CONSTANT)
  Q_PROPERTY(bool readyToPlay READ readyToPlay NOTIFY readyToPlayChanged)

 public:
  // Seams of the player around the component; the defaults are the real ones.
  struct Services {
    ElementModelMaker makeImageModel;
    ElementModelMaker makeVideoModel;
    ElementModelMaker makeDocumentModel;
    // The length of a video of the folder (blocking; runs on a worker).
    ComponentPlaylistController::AssetDuration assetDuration;
    std::chrono::milliseconds feedTimeout{10'000};
  };

  DynamicComponentViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                            std::optional<bool> continuous, std::optional<std::filesystem::path> mediaFolder,
                            Services services, QObject* parent = nullptr);
  ~DynamicComponentViewModel() override;

  // Component life cycle.
  void play() override;
  void pause(bool external) override;
  void resume() override;
  using VolumeViewModel::stop;
  void stop() override;
  void stop(double seconds) override;
  void clearError() override;
  void applyVolume(float level) override;
  float currentVolume() const override;

  // The steps; the view calls them on swipes and taps.
  Q_INVOKABLE void refresh();
  void tryToStartTimer(std::optional<double> seconds);
  void next(bool manual);
  Q_INVOKABLE void previous();
  enum class Transition { normal, swipeLeft, swipeRight };
  void show(int index, Transition transition);
  // A thumbnail tap: the element's place, the configured transition.
  Q_INVOKABLE void showElement(int index) { show(index, Transition::normal); }
  // The view came on screen for the first time.
  Q_INVOKABLE void shown();
  // A drag over the component moved (past the 10-point minimum): the element waits meanwhile.
  Q_INVOKABLE void dragChanged();
  // The drag ended with this translation (points, y downward): a step, a hand-over, or nothing.
  Q_INVOKABLE void swipeEnded(double dx, double dy);

  ComponentPlaylistElementPtr currentElement() const;
  std::shared_ptr<ComponentViewModel> makeElementModel() const;
  void publishFeedItem(const ComponentPlaylistElement& element);

  DynamicComponentController* controller() const { return controller_; }
  BaseMainAnimationController* animationController() const { return animation_; }
  int index() const { return index_; }
  int elementCount() const { return static_cast<int>(elements_.size()); }
  const std::vector<ComponentPlaylistElementPtr>& elements() const { return elements_; }
  QVariantList menuItems() const;
  int transitionCounter() const { return transitionCounter_; }
  QString pageControllerModeText() const;
  bool hasMediaFolder() const { return mediaFolder_.has_value(); }
  const std::optional<std::filesystem::path>& mediaFolder() const { return mediaFolder_; }
  bool controls() const;
  // The size of a page dot in a frame `width` wide for elements 0...maxIndex; 0 draws none.
  static double pageDotSize(double width, int maxIndex);
  Q_INVOKABLE double dotSize(double width) const { return pageDotSize(width, elementCount() - 1); }
  TransitionLook normalIn() const;
  TransitionLook normalOut() const;
  bool readyToPlay() const { return readyToPlay_; }
  bool continuous() const { return continuous_; }
  bool timerRunning() const { return timer_.has_value(); }
  std::optional<TimePoint> timerFireTime() const;
  double remainingTimerTime() const { return remainingTimerTime_; }
  ComponentPlaylistController& playlistControl() { return playlistControl_; }
  std::optional<ContentMode> mode() const { return mode_; }
  // The seconds the transition takes off an element's time.
  double transitionTime() const;

 signals:
  void indexChanged();
  void elementsChanged();
  void readyToPlayChanged();

 private:
  void prepareSource();
  void prepared(std::vector<ComponentPlaylistElementPtr> normal, std::vector<ComponentPlaylistElementPtr> repeating);
  void loadSource();
  void loadFeed();
  // The app's status is watched while the component plays; a pause or a stop ends the watch.
  void connectApp();
  // Today's elements of the app's playlist become the lists.
  using RemoteLists = std::pair<std::vector<ComponentPlaylistElementPtr>, std::vector<ComponentPlaylistElementPtr>>;
  void takeRemotePlaylist(RemoteLists lists);
  void loadRemotePlaylist(AdvertisingAppSource& app);
  // The app has a new list: taken up as its first one, or restarting the one that plays.
  void appStatusChanged(AdvertisingAppSource& app);
  void buildElements();
  // The elements playable now in play order: a random draw, or sorted by name.
  std::vector<ComponentPlaylistElementPtr> orderedList();
  void scheduleRetry();
  // A continuous component whose feed could not be fetched asks again later, by itself.
  void fetchAgainLater();
  void endOfList();
  void setElements(std::vector<ComponentPlaylistElementPtr> list);
  void setReadyToPlay(bool ready);
  void showModel();
  void cancel(std::optional<PlaybackTimers::Id>& timer);
  AnimationController* animationFor(Transition transition);
  std::optional<DynamicMediaSource> source() const;

  Services services_;
  DynamicComponentController* controller_;
  std::optional<std::filesystem::path> mediaFolder_;
  bool continuous_ = false;
  PageControllerMode pageControllerMode_ = PageControllerMode::none;
  BaseMainAnimationController* animation_;
  double remainingTimerTime_ = 0;
  std::vector<ComponentPlaylistElementPtr> elements_;
  ComponentPlaylistController playlistControl_;
  std::optional<PlaybackTimers::Id> timer_;
  std::optional<ContentMode> mode_;
  bool beganPlayback_ = false;
  std::optional<PlaybackTimers::Id> skipEmptyApp_;
  DynamicAppWatch appWatch_;
  std::optional<PlaybackTimers::Id> retry_;
  // The wait before the next ask of a feed that failed: an element's time, doubled at each failure.
  std::optional<double> feedRetrySeconds_;
  int transitionCounter_ = 1;
  int index_ = 0;
  bool readyToPlay_ = false;
  bool viewShown_ = false;  // the view came on screen
  bool preparing_ = false;
  bool loadWhenPrepared_ = false;
  // The element time left when a drag began; none while no drag holds the timer.
  std::optional<double> heldByDrag_;
  std::shared_ptr<const MediaType> library_;
  // Goes first, so that nothing it still has in hand reaches a model on its way out.
  std::unique_ptr<DynamicSources> sources_;
};

}  // namespace oblanto
