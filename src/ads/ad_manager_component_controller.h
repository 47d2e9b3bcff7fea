#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "ads/ad_manager_services.h"
#include "ads/ad_scheduler.h"
#include "base/model/content_mode.h"
#include "components/component_view_model.h"
#include "playback/model/play_node.h"
#include "playback/playback_timers.h"

namespace oblanto {

// Turns the elements of its content group's ad scheduler into component models and publishes the
// one that plays now; the models of announced elements are made ahead (with preloading on) and
// kept until their element starts or is announced no more. A preloaded model is made, not
// started: it plays from the moment its element is current, so a nested program is never played
// unseen; the view may have it published a frame ahead of its date, so that the frame on screen
// nearest to the date shows it. Main thread.
class AdManagerComponentController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by its ad-manager component.")
  Q_PROPERTY(oblanto::ComponentViewModel* model READ model NOTIFY modelChanged)
  // The identity of the element that plays now: a new number for every other element, the same
  // while the model of one element is replaced.
  Q_PROPERTY(int element READ element NOTIFY modelChanged)
  // The models made ahead for announced elements, in the order of their elements' dates: the view
  // builds the next ones hidden, so that the switch only has to show them.
  Q_PROPERTY(QVariantList preloadModels READ preloadModelObjects NOTIFY preloadModelsChanged)
  // The next element made ahead starts soon: its view should watch the frames for the one that
  // will be on screen at its date.
  Q_PROPERTY(bool switchNear READ switchNear NOTIFY switchNearChanged)

 public:
  AdManagerComponentController(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                               AdManagerServices services, QObject* parent = nullptr);
  ~AdManagerComponentController() override;

  ComponentViewModel* model() const { return model_.get(); }
  const std::shared_ptr<ComponentViewModel>& shared() const { return model_; }
  int element() const { return elementNumber_; }
  // The scheduler's element whose model is published.
  const AdScheduler::ElementHandle& shownElement() const { return shownElement_; }
  bool switchNear() const { return switchNear_; }
  AdScheduler* adScheduler() const;
  std::optional<ContentMode> mode() const { return mode_; }
  // The models made ahead, by element.
  const std::map<AdScheduler::ElementHandle, std::shared_ptr<ComponentViewModel>>& preloadElements() const {
    return preloaded_;
  }
  QVariantList preloadModelObjects() const;

  // The set-up: the current element and, with preloading, the announced ones; then follows both.
  void start();
  void updateModel();
  void preload();
  void dropStalePreloads();
  std::shared_ptr<ComponentViewModel> makeViewModel(const AdschedulerElement& element);

  // The component's end stops the element that plays now. Pausing and resuming the component do
  // not reach it: the plan runs on the clock, and its element with it.
  void stop(double seconds);

  // The view put `model` on screen: its start date is stamped (its element's date when it was
  // switched to a frame ahead of it).
  Q_INVOKABLE void appeared(oblanto::ComponentViewModel* model);
  // A frame is being prepared that the view expects on screen `leadMs` from now, and the next one
  // `intervalMs` after it: when the next element made ahead is due nearer to this frame's time on
  // screen than to the next one's, it is published now, so that it reaches the screen as close to
  // its date as the frames allow, at most half a frame early. The scheduler's own switch at the
  // date then finds it in place. Whether it was.
  Q_INVOKABLE bool frameStarting(double leadMs, double intervalMs);

 signals:
  void modelChanged();
  void preloadModelsChanged();
  void switchNearChanged();

 private:
  std::shared_ptr<ComponentViewModel> mediaModel(const OrderPosition& p, const std::string& name);
  ContentRef refOf(ComponentType kind, const std::string& name) const;
  void publish(AdScheduler::ElementHandle element, std::shared_ptr<ComponentViewModel> model);
  void unlisten();
  void holdForTheView(std::shared_ptr<ComponentViewModel> model);
  // The next announced element after the shown one, when its model was made ahead.
  AdScheduler::ElementHandle nextMadeAhead() const;
  // Takes up the group's scheduler when the slot has none alive (the first one, once its order
  // file is read, or the one a new load made), listens to it, and looks again a second later.
  void follow(bool first);
  void findScheduler();
  // Sets switchNear shortly before the next element made ahead is due.
  void armSwitch();
  void setSwitchNear(bool near);

  std::shared_ptr<ContentType> content_;
  ContentRef ref_;
  PlayControl& control_;
  AdManagerServices services_;
  std::optional<ContentMode> mode_;
  // The content group whose scheduler the slot plays; none outside a group's tree.
  std::optional<std::string> group_;
  AdScheduler* scheduler_ = nullptr;
  std::weak_ptr<const bool> schedulerAlive_;
  std::optional<PlaybackTimers::Id> lookAgainTimer_;
  std::optional<int> listener_;
  std::shared_ptr<ComponentViewModel> model_;
  AdScheduler::ElementHandle shownElement_;
  int elementNumber_ = 0;
  std::map<AdScheduler::ElementHandle, std::shared_ptr<ComponentViewModel>> preloaded_;
  // Models that left, kept until their view has faded them out, then stopped.
  std::deque<std::pair<std::shared_ptr<ComponentViewModel>, PlaybackTimers::Id>> leaving_;
  // Preloaded models no longer announced, kept until the view has let their hidden layers go.
  std::deque<std::pair<std::shared_ptr<ComponentViewModel>, PlaybackTimers::Id>> dropped_;
  bool stopped_ = false;
  bool switchNear_ = false;
  std::optional<PlaybackTimers::Id> switchTimer_;
  AdScheduler::ElementHandle armedFor_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace oblanto
