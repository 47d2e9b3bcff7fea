#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantAnimation>

#include "ads/ad_manager_component_view_model.h"
#include "media/image/image_view_model.h"
#include "media/video/video_frame_view.h"
#include "media/video/video_view_model.h"
#include "playlist/model/group_type.h"
#include "support/component_fixture.h"
#include "support/element_slide.h"
#include "support/event_loop_wait.h"
#include "support/generated_orders.h"
#include "support/qml_view_shot.h"
#include "support/stored_display_groups.h"

namespace oblanto {
namespace {

using std::chrono::seconds;
using testing::OrderItem;
using testing::spinFor;
using testing::spinUntil;

const TimePoint kDay{seconds(1741564800)};  // 2025-03-10 00:00 UTC
constexpr int kWidth = 200;
constexpr int kHeight = 120;

class PlayLog final : public SlidePlayRecorder {
 public:
  void slidePlayed(const PlaybackState&, const PlayNode&, TimePoint, TimePoint) override {}
  void componentPlayed(const PlaybackState&, const PlayNode* slide, const ComponentPlay& play) override {
    plays.push_back(play);
    slides.push_back(slide);
  }
  std::vector<ComponentPlay> plays;
  std::vector<const PlayNode*> slides;
};

// What one frame drew of the slot: each shown layer's element and opacity, and whether its
// picture was loaded, stamped as the frame was prepared.
struct Frame {
  qint64 ms = 0;
  std::map<int, double> layers;  // element -> opacity
  std::map<int, bool> loaded;    // element -> picture loaded
};

// Whether the layer holds a loaded picture: an image, or a film's frame.
bool loadedPicture(const QQuickItem* item) {
  if (item->inherits("QQuickImage") && item->property("status").toInt() == 1) return true;
  if (const auto* film = qobject_cast<const VideoFrameView*>(item))
    if (!film->picture().isNull() || film->videoSink()->videoFrame().isValid()) return true;
  for (const QQuickItem* child : item->childItems())
    if (loadedPicture(child)) return true;
  return false;
}

std::shared_ptr<OrderPosition> picture(const std::string& id, const std::filesystem::path& file,
                                       const std::string& kind = "image") {
  auto p = std::make_shared<OrderPosition>();
  p->id = id;
  p->mediaType = "media";
  p->realmediaType = kind;
  p->url = file.string();
  p->mediaId = id;
  p->mediaName = id;
  p->contentgroupId = "group";
  p->mediaDuration = 10;
  return p;
}

// The ad slot's view in a window of its own over the manual clock of the scheduler: each switch
// is made by the test at a moment it notes, and every frame after it is logged.
class AdManagerView : public ::testing::Test {
 protected:
  AdManagerView() : home_("OBLANTO_HOME", dir_.path().string()), timers_(kDay + std::chrono::minutes(10)) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.playRecorder = &log_;
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
    const PlaylistLevel levels[] = {PlaylistLevel::root, PlaylistLevel::channel, PlaylistLevel::program,
                                    PlaylistLevel::timeline, PlaylistLevel::slide};
    for (const auto level : levels) {
      auto g = std::make_shared<GroupType>();
      g->id = tree_.empty() ? "group" : "n";
      g->type = level;
      if (!tree_.empty()) g->parent = tree_.back();
      tree_.push_back(g);
    }
    content_ = testing::element("ads", ComponentType::admanager);
    content_->parent = tree_.back();
    content_->params->customerref = "ref-1";
    for (const auto& [name, colour] : {std::pair{"red", Qt::red}, std::pair{"green", Qt::green}}) {
      QImage image(64, 64, QImage::Format_RGB32);
      image.fill(colour);
      image.save(QString::fromStdString((dir_.path() / (std::string(name) + ".png")).string()));
    }
  }
  ~AdManagerView() override {
    view_.reset();
    slot_.reset();
    scheduler_.reset();
  }

  // The first element is `first` (red when none), the second `second` (green when none).
  void start(std::shared_ptr<OrderPosition> second = nullptr, std::shared_ptr<OrderPosition> first = nullptr) {
    std::vector<std::shared_ptr<OrderPosition>> plays = {first ? first : picture("red", dir_.path() / "red.png"),
                                                         second ? second : picture("green", dir_.path() / "green.png")};
    AdScheduler::Environment env;
    env.timers = &timers_;
    env.timeZone = [] { return TimeZone::utc(); };
    env.displayGroupsFile = displayGroups_.source();
    env.playerGroups = [] { return std::vector<std::string>{"pg"}; };
    env.preloading = [] { return true; };
    env.advancedLogging = [] { return false; };
    env.planner = [plays](AdAlgorithm, const PlanRequest& r) {
      DayPlan p;
      p.day = r.day;
      p.start = r.day.start(r.zone);
      p.end = r.day.plusDays(1).start(r.zone);
      TimePoint t = p.start + std::chrono::minutes(10);
      for (const auto& play : plays) {
        AdschedulerElement e(play);
        e.playbackDate = t;
        t += seconds(10);
        p.elements.push_back(e);
      }
      return p;
    };
    scheduler_ =
        std::make_unique<AdScheduler>("group", testing::decodedOrders({OrderItem{"a", "order", "x"}}, TimeZone::utc()),
                                      AdAlgorithm::autoDistributed, std::move(env));
    scheduler_->start();
    AdManagerServices s;
    s.makeImageModel = [](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& url,
                          std::optional<ContentMode> m) -> std::shared_ptr<ComponentViewModel> {
      return std::make_shared<ImageViewModel>(std::move(c), r, ctl, url, std::nullopt, m.value_or(ContentMode::stretch),
                                              std::nullopt);
    };
    s.makeVideoModel = [player = factory_.videoPlayerMaker()](
                           std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& url,
                           std::optional<ContentMode> m) -> std::shared_ptr<ComponentViewModel> {
      return std::make_shared<VideoViewModel>(std::move(c), r, ctl, url, m, std::nullopt, player);
    };
    s.findScheduler = [this](const std::string& g) { return g == "group" ? scheduler_.get() : nullptr; };
    s.preloading = [] { return true; };
    slot_ = std::make_shared<AdManagerComponentViewModel>(content_, testing::refOf(*content_), *control_, s);
    if (slideModel_) slot_->setSlideModel(slideModel_.get());
    timers_.runDue();
    slot_->play();
    view_ = std::make_unique<testing::QmlViewShot>();
    view_->show("qml/ads/AdManagerComponentView.qml", {{"model", QVariant::fromValue<QObject*>(slot_.get())}},
                QSize(kWidth, kHeight), Qt::black);
    clock_.start();
    // A frame after every frame, so that frames also come while nothing moves.
    QQuickWindow* window = view_->item()->window();
    // A frame draws the layers as the animations' last tick left them. That tick comes from a timer
    // of its own, which after a stall of a loaded machine may come only after the next frame: a
    // frame is stamped with the moment of the last tick, noted by an animation that always runs
    // on the same timer, not with the moment it was drawn.
    ticks_.setDuration(1000);
    ticks_.setStartValue(0.0);
    ticks_.setEndValue(1.0);
    ticks_.setLoopCount(-1);
    QObject::connect(&ticks_, &QVariantAnimation::valueChanged, view_->item(),
                     [this] { lastTick_ = clock_.elapsed(); });
    ticks_.start();
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [window] { window->update(); }, Qt::QueuedConnection);
    window->update();
    QObject::connect(window, &QQuickWindow::afterAnimating, view_->item(), [this] {
      Frame f;
      f.ms = lastTick_;
      for (QQuickItem* layer : view_->item()->childItems()) {
        const QVariant element = layer->property("element");
        // Element 0: a hidden layer waiting for its element.
        if (!element.isValid() || element.toInt() == 0) continue;
        f.layers[element.toInt()] = layer->opacity();
        f.loaded[element.toInt()] = loadedPicture(layer);
      }
      frames_.push_back(f);
    });
  }

  QRgb middle() { return view_->grab().pixel(kWidth / 2, kHeight / 2); }
  // The hidden layers built ahead for announced elements.
  std::vector<QQuickItem*> waitingLayers() {
    std::vector<QQuickItem*> out;
    for (QQuickItem* layer : view_->item()->childItems()) {
      const QVariant element = layer->property("element");
      if (element.isValid() && element.toInt() == 0) out.push_back(layer);
    }
    return out;
  }
  testing::TempDir dir_;
  testing::ScopedEnv home_;
  testing::StoredDisplayGroups displayGroups_;
  VolumeState volume_;
  ManualPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  PlayLog log_;
  std::unique_ptr<PlayControl> control_;
  std::vector<std::shared_ptr<GroupType>> tree_;
  // The slide the slot is on, when a test puts it on one.
  std::unique_ptr<testing::ElementSlide> slide_;
  std::unique_ptr<SlideViewModel> slideModel_;
  std::shared_ptr<ContentType> content_;
  std::unique_ptr<AdScheduler> scheduler_;
  std::shared_ptr<AdManagerComponentViewModel> slot_;
  std::unique_ptr<testing::QmlViewShot> view_;
  QElapsedTimer clock_;
  QVariantAnimation ticks_;
  qint64 lastTick_ = 0;
  std::vector<Frame> frames_;
};

// The change is asymmetric: the new element fades in linearly over 0.1 s at once, the old one
// stays whole for 0.4 s and then fades out linearly over 0.1 s. Every frame draws the two layers as
// the same tick of their animations left them; a frame's time may be off by a tick either way.
TEST_F(AdManagerView, TheNextElementFadesInOverTheOldOneWhichFadesOutAfterFourTenths) {
  slide_ = std::make_unique<testing::ElementSlide>("10");
  slideModel_ = std::make_unique<SlideViewModel>(slide_.get(), Timeline::main, *control_);
  start();
  ASSERT_TRUE(spinUntil([&] { return qRed(middle()) > 250 && qGreen(middle()) < 10; }, 20000))
      << "the first element is drawn: " << std::hex << middle();
  spinFor(200);
  const int first = slot_->controller()->element();
  EXPECT_TRUE(log_.plays.empty());

  // The switch at the second element's date; every frame from then on is logged.
  frames_.clear();
  const qint64 switched = clock_.elapsed();
  timers_.advanceTo(kDay + std::chrono::minutes(10) + seconds(10));
  const int second = slot_->controller()->element();
  ASSERT_NE(second, first);
  ASSERT_TRUE(spinUntil([&] { return !frames_.empty() && frames_.back().ms > switched + 900; }, 20000));
  ASSERT_FALSE(frames_.empty());
  if (std::getenv("AD_FRAMES"))
    for (const Frame& f : frames_) {
      std::fprintf(stderr, "%lld:", static_cast<long long>(f.ms - switched));
      for (auto [e, o] : f.layers) std::fprintf(stderr, " %d=%.2f", e, o);
      std::fprintf(stderr, "\n");
    }
  // Both start a 60 Hz frame in.
  const auto in = [](double t) { return std::clamp((t + 1000.0 / 60) / 100, 0.0, 1.0); };
  const auto out = [](double t) { return std::clamp(1 - (t + 1000.0 / 60 - 400) / 100, 0.0, 1.0); };
  constexpr double kSlack = 25;  // ms
  bool bothWhole = false, fadingOut = false;
  for (const Frame& f : frames_) {
    const double t = static_cast<double>(f.ms - switched);
    SCOPED_TRACE(t);
    ASSERT_TRUE(f.layers.count(second)) << "the new element is there from the first frame on";
    const double incoming = f.layers.at(second);
    // Faded out, the old layer is destroyed on a later turn of the event loop, which a loaded
    // machine may give only after another frame: drawn at no opacity, it shows nothing.
    const double outgoing = f.layers.count(first) ? f.layers.at(first) : 0.0;
    EXPECT_GE(incoming, in(t - kSlack) - 1e-6);
    EXPECT_LE(incoming, in(t + kSlack) + 1e-6);
    EXPECT_GE(outgoing, out(t + kSlack) - 1e-6);
    EXPECT_LE(outgoing, out(t - kSlack) + 1e-6);
    if (incoming == 1.0 && outgoing == 1.0) bothWhole = true;
    if (incoming == 1.0 && outgoing > 0.0 && outgoing < 1.0) fadingOut = true;
  }
  EXPECT_TRUE(bothWhole) << "between the fades both elements are drawn whole";
  EXPECT_TRUE(fadingOut) << "a frame of the fade-out draws the old element in part over the new one";
  const QRgb shown = middle();
  EXPECT_TRUE(qGreen(shown) > 200 && qRed(shown) < 60) << std::hex << shown;

  // The old element's play is logged when it leaves the screen, with its start.
  ASSERT_EQ(log_.plays.size(), 1u);
  EXPECT_EQ(log_.plays[0].name, "red");
  EXPECT_EQ(log_.plays[0].referenceId, "ref-1");
  EXPECT_EQ(log_.plays[0].startTime, kDay + std::chrono::minutes(10));
  // Its row names the slot's slide, which the element's content shares.
  EXPECT_EQ(log_.slides[0], slide_.get());
  // The models that left are stopped once their view has gone.
  timers_.advance(seconds(1));
}

// An announced picture and an announced film: the layer of each is built hidden and its picture
// loaded while the element before it plays, and the first frame after its date draws it.
class AdManagerViewAhead : public AdManagerView, public ::testing::WithParamInterface<std::string> {};

TEST_P(AdManagerViewAhead, AnAnnouncedElementWaitsLoadedAndHiddenAndItsSwitchOnlyShowsIt) {
  const std::filesystem::path film = std::filesystem::path(OBLANTO_VIDEO_CLIPS) / "count.mp4";
  ASSERT_TRUE(std::filesystem::exists(film)) << "clips were not made";
  const auto second =
      GetParam() == "video" ? picture("film", film, "video") : picture("green", dir_.path() / "green.png");
  start(second);
  ASSERT_TRUE(spinUntil([&] { return waitingLayers().size() == 1 && loadedPicture(waitingLayers()[0]); }, 20000));
  QQuickItem* waiting = waitingLayers()[0];
  EXPECT_EQ(waiting->opacity(), 0.0);
  ASSERT_TRUE(spinUntil([&] { return qRed(middle()) > 250 && qGreen(middle()) < 10; }, 20000))
      << "only the first element shows: " << std::hex << middle();
  const int first = slot_->controller()->element();

  frames_.clear();
  timers_.advanceTo(kDay + std::chrono::minutes(10) + seconds(10));
  const int next = slot_->controller()->element();
  ASSERT_NE(next, first);
  ASSERT_TRUE(spinUntil([&] { return !frames_.empty(); }, 20000));
  const Frame& f = frames_.front();
  ASSERT_TRUE(f.layers.count(next));
  EXPECT_GT(f.layers.at(next), 0.0);
  EXPECT_TRUE(f.loaded.at(next));
  EXPECT_EQ(waiting->property("element").toInt(), next) << "the layer built ahead is the one shown";
  EXPECT_TRUE(waitingLayers().empty());
  ASSERT_TRUE(spinUntil([&] { return qRed(middle()) < 60; }, 20000)) << std::hex << middle();
  // Its play counts from the switch, not from when its layer was built.
  spinFor(700);
  view_.reset();
  ASSERT_EQ(log_.plays.size(), 2u);
  EXPECT_EQ(log_.plays[1].name, second->id);
  EXPECT_EQ(log_.plays[1].startTime, kDay + std::chrono::minutes(10) + seconds(10));
}

INSTANTIATE_TEST_SUITE_P(Kinds, AdManagerViewAhead, ::testing::Values("image", "video"));

// A frame takes a while from its preparation to the screen: the frame prepared just before an
// element's date is the one on screen at that date, and it already shows the element made ahead.
// The scheduler's own switch at the date then finds it in place and runs no second transition.
TEST_F(AdManagerView, AnElementMadeAheadShowsInTheFrameThatReachesTheScreenAtItsDate) {
  start();
  ASSERT_TRUE(spinUntil([&] { return waitingLayers().size() == 1 && loadedPicture(waitingLayers()[0]); }, 20000));
  ASSERT_TRUE(spinUntil([&] { return qRed(middle()) > 250 && qGreen(middle()) < 10; }, 20000));
  const int first = slot_->controller()->element();
  const TimePoint date = kDay + std::chrono::minutes(10) + seconds(10);

  // Far from the date no frame switches; a frame prepared 1 us before it does, since it reaches the
  // screen after the date (its lead is what the frames before took, far more than 1 us).
  timers_.advanceTo(date - seconds(1));
  spinFor(200);
  EXPECT_EQ(slot_->controller()->element(), first);
  EXPECT_FALSE(slot_->controller()->switchNear());
  timers_.advanceTo(date - std::chrono::microseconds(1));
  EXPECT_TRUE(slot_->controller()->switchNear());
  frames_.clear();
  ASSERT_TRUE(spinUntil([&] { return slot_->controller()->element() != first; }, 20000));
  const int next = slot_->controller()->element();
  EXPECT_EQ(scheduler_->currentElement().position->id, "red") << "the scheduler's switch is still to come";
  ASSERT_TRUE(spinUntil([&] { return !frames_.empty() && frames_.back().layers.count(next); }, 20000));
  EXPECT_TRUE(frames_.back().loaded.at(next));
  EXPECT_FALSE(slot_->controller()->switchNear());

  timers_.advanceTo(date);
  spinFor(100);
  EXPECT_EQ(scheduler_->currentElement().position->id, "green");
  EXPECT_EQ(slot_->controller()->element(), next) << "the same element, published once";
  ASSERT_TRUE(spinUntil([&] { return qGreen(middle()) > 200 && qRed(middle()) < 60; }, 20000)) << std::hex << middle();
  // Its play counts from its date, the moment its first frame was due on screen.
  spinFor(700);
  view_.reset();
  ASSERT_EQ(log_.plays.size(), 2u);
  EXPECT_EQ(log_.plays[1].name, "green");
  EXPECT_EQ(log_.plays[1].startTime, date);
}

// An ad followed by the same ad, in a slot on a slide: the second play has a player of its own, so
// it starts from the film's start and plays on when the first one's player is stopped after its
// fade. The slide's players shared by address would give it the first one's, far into the film
// and then stopped.
TEST_F(AdManagerView, AFilmFollowedByTheSameFilmPlaysItAgainOnAPlayerOfItsOwn) {
  const std::filesystem::path film = std::filesystem::path(OBLANTO_VIDEO_CLIPS) / "count.mp4";
  ASSERT_TRUE(std::filesystem::exists(film)) << "clips were not made";
  slide_ = std::make_unique<testing::ElementSlide>("10");
  slideModel_ = std::make_unique<SlideViewModel>(slide_.get(), Timeline::main, *control_);
  start(picture("again", film, "video"), picture("once", film, "video"));
  const std::shared_ptr<ComponentViewModel> once = slot_->controller()->shared();
  auto* first = qobject_cast<VideoViewModel*>(once.get());
  ASSERT_TRUE(first != nullptr && first->player() != nullptr);
  ASSERT_TRUE(spinUntil([&] { return first->player()->currentTime() > 1.0; }, 20000)) << "the first play runs";
  ASSERT_TRUE(spinUntil([&] { return waitingLayers().size() == 1 && loadedPicture(waitingLayers()[0]); }, 20000));

  timers_.advanceTo(kDay + std::chrono::minutes(10) + seconds(10));
  const std::shared_ptr<ComponentViewModel> again = slot_->controller()->shared();
  auto* second = qobject_cast<VideoViewModel*>(again.get());
  ASSERT_TRUE(second != nullptr && second != first && second->player() != nullptr);
  EXPECT_NE(second->player(), first->player());
  EXPECT_LT(second->player()->currentTime(), 0.5) << "from the film's start";
  // The first play's model is stopped once its layer has faded out.
  timers_.advance(seconds(1));
  EXPECT_FALSE(first->player()->wantsToPlay());
  EXPECT_TRUE(second->player()->wantsToPlay());
  ASSERT_TRUE(spinUntil([&] { return second->player()->currentTime() > 0.5; }, 20000)) << "the second play runs on";
}

TEST_F(AdManagerView, AnElementNoLongerAnnouncedLosesItsHiddenLayerUnplayed) {
  start();
  ASSERT_TRUE(spinUntil([&] { return waitingLayers().size() == 1; }, 20000));
  QPointer<QQuickItem> waiting = waitingLayers()[0];
  // Stopped, the scheduler announces nothing more.
  scheduler_->reset();
  timers_.runDue();
  // The view lets the layer go, deleted on a later turn of the event loop.
  ASSERT_TRUE(spinUntil(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return waiting.isNull();
      },
      20000));
  timers_.advance(seconds(1));
  spinFor(100);
  for (const auto& play : log_.plays) EXPECT_NE(play.name, "green");
}

TEST_F(AdManagerView, TheSameElementPublishedAgainRunsNoTransition) {
  start();
  ASSERT_TRUE(spinUntil([&] { return qRed(middle()) > 250; }, 20000));
  spinFor(300);
  frames_.clear();
  const std::size_t layers = view_->item()->childItems().size();
  slot_->controller()->updateModel();
  emit slot_->controller()->modelChanged();
  spinFor(400);
  ASSERT_FALSE(frames_.empty());
  for (const Frame& f : frames_) {
    ASSERT_EQ(f.layers.size(), 1u);
    EXPECT_EQ(f.layers.begin()->second, 1.0);
  }
  EXPECT_EQ(view_->item()->childItems().size(), layers);
  EXPECT_TRUE(log_.plays.empty());
}

}  // namespace
}  // namespace oblanto
