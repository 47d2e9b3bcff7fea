#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

#include <algorithm>
#include <fstream>

#include "base/text.h"
#include "components/component_services.h"
#include "components/model/advertising_app_source.h"
#include "content/model/media_file_data_type.h"
#include "content/model/media_type.h"
#include "core/volume/volume_state.h"
#include "dynamic_fixture.h"
#include "factory/default_component_factory.h"
#include "media/dynamic/dynamic_component_view_model.h"
#include "media/image/image_view_model.h"
#include "media/pdf/pdf_view_model.h"
#include "playback/play_control.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::LogLines;
using testing::mediaFile;
using testing::ScopedEnv;
using testing::spinUntil;
using testing::TempDir;

using Transition = DynamicComponentViewModel::Transition;

struct Settings {
  DynamicMediaSource source = DynamicMediaSource::folder;
  std::optional<float> itemduration = 5;
  std::optional<TransitionType> transition;
  bool continuous = false;
  std::string playorder;
  std::string folder = "f";
  std::string feed;
};

// A dynamic component over the fixture's library folder.
class DynamicComponent : public testing::DynamicFixture {
 protected:
  std::shared_ptr<DynamicComponentViewModel> make(const Settings& s) {
    auto c = testing::element("dyn", ComponentType::dynamic);
    c->params->name = "dynamic1";
    c->data->dynamicmediasource = s.source;
    c->data->setMediaFolder(s.folder);
    if (!s.feed.empty()) c->data->setMediaFeed(s.feed);
    c->data->setItemduration(s.itemduration);
    c->data->setTransition(s.transition);
    c->data->continuous = s.continuous;
    if (!s.playorder.empty()) c->data->setPlayorder(s.playorder);
    c->data->controls = true;
    DynamicComponentViewModel::Services services = testing::imageAndVideoElements();
    services.assetDuration = [](const std::filesystem::path&) { return std::optional<double>(7.0); };
    services.feedTimeout = std::chrono::seconds(10);
    const ContentRef ref = testing::refOf(*c);
    auto model = std::make_shared<DynamicComponentViewModel>(c, ref, *control_, std::nullopt, mediaFolder(), services);
    return model;
  }

  // Made, prepared, played and shown: the first element on screen with its timer running.
  std::shared_ptr<DynamicComponentViewModel> started(const Settings& s) {
    auto m = make(s);
    timers_.runDue();
    m->play();
    m->shown();
    timers_.runDue();
    return m;
  }

  // A dynamic component over the advertising app its text names, made and prepared.
  std::shared_ptr<DynamicComponentViewModel> overApp(const std::string& mediaApp,
                                                     std::optional<bool> continuous = std::nullopt) {
    auto content = testing::element("dyn", ComponentType::dynamic);
    content->data->dynamicmediasource = DynamicMediaSource::app;
    content->data->setMediaApp(mediaApp);
    if (continuous) content->data->continuous = continuous;
    auto m = std::make_shared<DynamicComponentViewModel>(content, testing::refOf(*content), *control_, std::nullopt,
                                                         std::nullopt, testing::imageAndVideoElements());
    timers_.runDue();
    return m;
  }

  double secondsToNextStep(const DynamicComponentViewModel& m) const {
    const auto fire = m.timerFireTime();
    return fire ? std::chrono::duration<double>(*fire - timers_.now()).count() : -1;
  }
  std::string shownName(const DynamicComponentViewModel& m) const {
    ComponentViewModel* model = m.controller()->model();
    return model ? model->name() : "-";
  }
  void seconds(double s) { timers_.advance(std::chrono::milliseconds(static_cast<long long>(s * 1000 + 0.5))); }

  static std::vector<std::shared_ptr<MediaFileType>> threeImages() {
    return {mediaFile("a.jpg", MediaTypeEnum::IMAGE), mediaFile("b.jpg", MediaTypeEnum::IMAGE),
            mediaFile("c.jpg", MediaTypeEnum::IMAGE)};
  }

};

TransitionType transition(std::optional<animationType> type, std::optional<float> duration) {
  TransitionType t;
  t.type = type;
  t.duration = duration;
  return t;
}

TEST_F(DynamicComponent, ElementTimeIsItsDurationLessTheTransition) {
  library(threeImages());
  struct Case {
    std::optional<TransitionType> transition;
    double first;  // seconds of the first element
  };
  const Case cases[] = {
      {transition(animationType::fade, 1.0f), 4.0},
      {std::nullopt, 4.5},
      {transition(animationType::noAnimation, 1.0f), 5.0},
      {transition(std::nullopt, std::nullopt), 4.5},
  };
  for (const Case& c : cases) {
    Settings s;
    s.transition = c.transition;
    auto m = started(s);
    EXPECT_EQ(shownName(*m), "a.jpg");
    EXPECT_DOUBLE_EQ(secondsToNextStep(*m), c.first);
    m->show(2, Transition::normal);  // the last element of a list that ends: its whole time
    EXPECT_DOUBLE_EQ(secondsToNextStep(*m), 5.0);
  }
  Settings continuous;
  continuous.continuous = true;
  auto m = started(continuous);
  m->show(2, Transition::normal);
  EXPECT_DOUBLE_EQ(secondsToNextStep(*m), 4.5);
}

TEST_F(DynamicComponent, FolderPlaysSortedByNameWithoutCaseAndOnlyMediaFiles) {
  library({mediaFile("b.jpg", MediaTypeEnum::IMAGE), mediaFile("A.jpg", MediaTypeEnum::IMAGE),
           mediaFile("song.mp3", MediaTypeEnum::AUDIO), mediaFile("c.mp4", MediaTypeEnum::VIDEO)});
  auto m = make(Settings{});
  // The video's length is read on a worker; the list is taken over on the main thread.
  ASSERT_TRUE(spinUntil([&] { return m->readyToPlay(); }, 20000));
  std::vector<std::string> names;
  for (const auto& e : m->elements()) names.push_back(e->title);
  EXPECT_EQ(names, (std::vector<std::string>{"A.jpg", "b.jpg", "c.mp4"}));
  EXPECT_EQ(m->elements()[2]->duration, 7.0);
  EXPECT_EQ(m->elements()[0]->duration, 5.0);
}

TEST_F(DynamicComponent, StepsThroughTheListAndEndsIt) {
  library(threeImages());
  auto m = started(Settings{});
  std::vector<std::string> shown{shownName(*m)};
  for (int i = 0; i < 2; ++i) {
    seconds(4.5);
    shown.push_back(shownName(*m));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_TRUE(m->isVisible());
  seconds(5);  // the last one shows its whole time, then the component ends
  EXPECT_FALSE(m->isVisible());
  EXPECT_EQ(m->index(), 0);
  EXPECT_EQ(shownName(*m), "a.jpg");
  EXPECT_FALSE(m->timerRunning());
  // The shown element's texts are the template data of the component's name.
  EXPECT_EQ(control_->mustacheData()["dynamic1"]["title"], "a.jpg");
}

TEST_F(DynamicComponent, PauseKeepsTheTimeLeft) {
  library(threeImages());
  Settings s;
  s.itemduration = 10;
  s.transition = transition(animationType::noAnimation, std::nullopt);
  auto m = started(s);
  seconds(3);
  m->pause(true);
  EXPECT_NEAR(m->remainingTimerTime(), 7.0, 1e-6);
  EXPECT_FALSE(m->timerRunning());
  seconds(60);
  EXPECT_EQ(m->index(), 0);
  m->next(false);  // a step while paused keeps its time for the resume
  EXPECT_EQ(m->index(), 1);
  EXPECT_FALSE(m->timerRunning());
  EXPECT_NEAR(m->remainingTimerTime(), 10.0, 1e-6);
  m->resume();
  EXPECT_NEAR(secondsToNextStep(*m), 10.0, 1e-6);

  seconds(10);
  EXPECT_EQ(m->index(), 2);
}

TEST_F(DynamicComponent, ContinuousRandomListDrawsAnewAtTheWrap) {
  library(threeImages());
  Settings s;
  s.continuous = true;
  s.playorder = "random";
  auto m = started(s);
  int lists = 0;
  QObject::connect(m.get(), &DynamicComponentViewModel::elementsChanged, [&] { ++lists; });
  seconds(4.5);
  seconds(4.5);
  EXPECT_EQ(m->index(), 2);
  EXPECT_EQ(lists, 0);
  seconds(4.5);
  EXPECT_EQ(lists, 1);  // a fresh arrangement replaced the list before the first was shown
  EXPECT_EQ(m->index(), 0);
  EXPECT_TRUE(m->isVisible());
  EXPECT_EQ(m->elementCount(), 3);
}

TEST_F(DynamicComponent, NothingPlayableInAContinuousListRetriesAfterAnElementsTime) {
  // Valid only until an hour after the clock's start: two of three expire meanwhile.
  library({mediaFile("a.jpg", MediaTypeEnum::IMAGE, "1970-02-11T17:00:00.000"),
           mediaFile("b.jpg", MediaTypeEnum::IMAGE, "1970-02-11T17:00:00.000"),
           mediaFile("c.jpg", MediaTypeEnum::IMAGE)});
  Settings s;
  s.continuous = true;
  auto m = started(s);
  EXPECT_EQ(m->elementCount(), 3);
  seconds(3600);  // past the validity; the pass steps over a and b to c and keeps showing c
  EXPECT_TRUE(m->isVisible());
  EXPECT_EQ(shownName(*m), "c.jpg");
}

TEST_F(DynamicComponent, AContinuousListOfExpiredElementsComesBackWhenOneIsValid) {
  auto later = mediaFile("c.jpg", MediaTypeEnum::IMAGE);
  later->fileData->validFrom = "1970-02-11T16:01:00.000";
  library({mediaFile("a.jpg", MediaTypeEnum::IMAGE, "1970-02-11T16:00:10.000"),
           mediaFile("b.jpg", MediaTypeEnum::IMAGE, "1970-02-11T16:00:10.000"), later});
  Settings s;
  s.continuous = true;
  auto m = started(s);
  EXPECT_EQ(m->elementCount(), 2);  // c is not valid yet
  seconds(30);  // a and b expired: one full pass, then hidden, the slide not told
  EXPECT_FALSE(m->isVisible());
  EXPECT_FALSE(m->timerRunning());
  seconds(40);  // c became valid: the component shows again
  EXPECT_TRUE(m->isVisible());
  EXPECT_EQ(shownName(*m), "c.jpg");
  EXPECT_TRUE(m->timerRunning());
}

TEST_F(DynamicComponent, EmptyOrStaleListsAreNeverReadOutside) {
  library({});
  Settings s;
  s.continuous = true;
  auto empty = started(s);
  EXPECT_EQ(empty->elementCount(), 0);
  empty->next(false);
  empty->next(true);
  EXPECT_EQ(empty->index(), 0);
  empty->previous();
  EXPECT_EQ(empty->index(), -1);
  EXPECT_EQ(shownName(*empty), "-");
  // An empty folder ends the component, not before it has been on for 10 s.
  EXPECT_TRUE(empty->isVisible());
  seconds(9);
  EXPECT_TRUE(empty->isVisible());
  seconds(1.5);
  EXPECT_FALSE(empty->isVisible());

  library(threeImages());
  auto m = started(Settings{});
  m->show(7, Transition::normal);  // an index beyond the list
  EXPECT_EQ(shownName(*m), "-");
  m->previous();
  EXPECT_EQ(m->index(), 2);
  m->show(9, Transition::normal);
  m->next(true);
  timers_.runDue();
  EXPECT_FALSE(m->isVisible());  // a non-continuous list ends at the last position
}

TEST_F(DynamicComponent, PreviousWrapsToTheLastAlsoInAListThatEnds) {
  library(threeImages());
  auto m = started(Settings{});
  const int counter = m->transitionCounter();
  m->previous();
  EXPECT_EQ(m->index(), 2);
  EXPECT_EQ(shownName(*m), "c.jpg");
  EXPECT_EQ(m->transitionCounter(), counter + 1);
  EXPECT_TRUE(m->animationController()->swipeLeft()->refresh());
}

TEST_F(DynamicComponent, StopEndsTheTimers) {
  library(threeImages());
  auto m = started(Settings{});
  EXPECT_TRUE(m->timerRunning());
  m->stop();
  EXPECT_FALSE(m->timerRunning());
  seconds(30);
  EXPECT_EQ(m->index(), 0);
}

TEST_F(DynamicComponent, SwipesStepAndADragWithoutASwipeLetsTheTimeRunOn) {
  library(threeImages());
  auto m = started(Settings{});
  seconds(2);
  struct Case {
    double dx, dy;
    int index;  // after the drag, starting from index 1
  };
  const Case cases[] = {
      {-50, 0, 2},   // 50 to the left steps on
      {50, 0, 1},    // exactly 50 to the right is not enough
      {51, 10, 0},   // more than 50 to the right steps back
      {-60, 60, 1},  // equal lengths count as vertical: nothing steps
      {-60, -70, 1}, // upward: the hand-over, no step
      {20, 5, 1},
  };
  for (const Case& c : cases) {
    m->show(1, Transition::normal);
    seconds(1);
    m->dragChanged();
    EXPECT_FALSE(m->timerRunning());
    m->swipeEnded(c.dx, c.dy);
    EXPECT_EQ(m->index(), c.index) << c.dx << "," << c.dy;
    EXPECT_TRUE(m->timerRunning()) << c.dx << "," << c.dy;
    if (c.index == 1) {
      EXPECT_NEAR(secondsToNextStep(*m), 3.5, 1e-6) << "the time left runs on";
    }
  }
  EXPECT_TRUE(m->animationController()->swipeRight()->refresh());
}

TEST_F(DynamicComponent, UpwardSwipeHandsTheElementOver) {
  library(threeImages());
  std::vector<std::string> handed;
  std::vector<bool> selection;
  auto& services = ComponentServices::of(*control_);
  services.flingo = [&](const std::string& cg, const std::string& media, MediaTypeEnum) { handed.push_back(cg + "/" + media); };
  services.setFlingoSettingsEnabled = [&](bool on) { selection.push_back(on); };
  auto m = started(Settings{});
  m->dragChanged();
  m->swipeEnded(0, -80);
  timers_.runDue();
  // No program plays here: nothing is handed over, and the selection closes all the same.
  EXPECT_TRUE(handed.empty());
  EXPECT_EQ(selection, std::vector<bool>{false});
}

TEST_F(DynamicComponent, UnsafeFileNamesGetNoModel) {
  library({mediaFile("../outside.jpg", MediaTypeEnum::IMAGE), mediaFile("sub/inner.jpg", MediaTypeEnum::IMAGE),
           mediaFile("ok.jpg", MediaTypeEnum::IMAGE)});
  auto m = started(Settings{});
  ASSERT_EQ(m->elementCount(), 3);
  for (int i = 0; i < 3; ++i) {
    m->show(i, Transition::normal);
    const std::string title = m->elements()[static_cast<std::size_t>(i)]->title;
    if (title == "ok.jpg") {
      auto* image = dynamic_cast<ImageViewModel*>(m->controller()->model());
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->source(), QUrl::fromLocalFile(QString::fromStdString((mediaFolder() / "ok.jpg").string())));
    } else {
      EXPECT_EQ(m->controller()->model(), nullptr) << title;
      EXPECT_TRUE(m->timerRunning()) << "its time runs on an empty frame";
    }
  }
}

TEST_F(DynamicComponent, ADocumentShowsItsFirstPageTurnedByHand) {
  std::filesystem::copy_file(std::string(OBLANTO_TEST_PDFS) + "/ten.pdf", mediaFolder() / "ten.pdf");
  library({mediaFile("ten.pdf", MediaTypeEnum::PDF), mediaFile("song.mp3", MediaTypeEnum::AUDIO)});
  auto c = testing::element("dyn", ComponentType::dynamic);
  c->data->dynamicmediasource = DynamicMediaSource::folder;
  c->data->setMediaFolder("f");
  c->data->setContentfit("contain");
  auto m = std::make_shared<DynamicComponentViewModel>(c, testing::refOf(*c), *control_, std::nullopt, mediaFolder(),
                                                       DefaultComponentFactory::dynamicServices({}));
  timers_.runDue();
  m->play();
  m->shown();
  timers_.runDue();
  ASSERT_EQ(m->elementCount(), 1);  // audio is left out of the list
  auto* pdf = dynamic_cast<PDFViewModel*>(m->controller()->model());
  ASSERT_NE(pdf, nullptr);
  EXPECT_EQ(pdf->name(), "ten.pdf");
  EXPECT_EQ(pdf->componentKind(), QStringLiteral("document"));
  EXPECT_EQ(pdf->pagesToBeShown(), std::vector<int>{0});
  EXPECT_DOUBLE_EQ(secondsToNextStep(*m), 5.0);  // the only element of a list that ends
}

TEST_F(DynamicComponent, NoSourceLogsAndStaysEmpty) {
  auto c = testing::element("dyn", ComponentType::dynamic);
  c->data->dynamicmediasource.reset();
  LogLines logs;
  auto m = std::make_shared<DynamicComponentViewModel>(c, testing::refOf(*c), *control_, std::nullopt, mediaFolder(),
                                                       testing::imageAndVideoElements());
  m->play();
  EXPECT_FALSE(m->readyToPlay());
  EXPECT_EQ(logs.count("PLAY command on component without a media souce"), 1);
}

TEST_F(DynamicComponent, AppSourceFindsNoAppOnThisPlayer) {
  struct Case {
    const char* app;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"advertising.X", {"could not find app for advertising.X"}},
      {"X", {"could not find app for X"}},
      {"x.y.z", {"Invalid app name:\u00A0x.y.z", "could not find app for x.y.z"}},
      {"other.X", {"Not supported type\u00A0other", "could not find app for other.X"}},
  };
  for (const Case& c : cases) {
    LogLines logs;
    auto m = overApp(c.app);
    for (const char* line : c.lines) EXPECT_EQ(logs.count(line), 1) << c.app << ": " << line << "\n" << logs.text();
    EXPECT_EQ(m->elementCount(), 0);
  }
}

// An installed app whose playlist is what the test sets.
class ListedApp : public AdvertisingAppSource {
 public:
  std::vector<ComponentPlaylistElementPtr> elements;
  bool ready = true;
  bool playlist = true;  // without one, the app has no elements to tell of, not even none
  bool isReady() const override { return ready; }
  std::optional<std::pair<std::vector<ComponentPlaylistElementPtr>, std::vector<ComponentPlaylistElementPtr>>>
  remotePlaylistElements(TimePoint, const TimeZone&) const override {
    if (!playlist) return std::nullopt;
    return std::make_pair(elements, std::vector<ComponentPlaylistElementPtr>{});
  }
  int subscribe(std::function<void()> changed) override {
    changed_ = std::move(changed);
    return 1;
  }
  void unsubscribe(int) override { changed_ = nullptr; }
  void announce() const {
    if (changed_) changed_();
  }

 private:
  std::function<void()> changed_;
};

// An app with nothing to play gives the slide back 5 s after its list came, an empty playlist as
// well as none at all, whether the app was ready when the component found it or became ready
// later. A continuous component waits for the app's next list instead.
TEST_F(DynamicComponent, AnEmptyAppListGivesTheSlideBackAfterFiveSecondsUnlessContinuous) {
  struct Case {
    bool playlist;     // an empty playlist, else none
    bool readyAtOnce;  // ready when the component finds it, else ready later
    bool continuous;
  };
  for (const Case& c :
       {Case{true, true, false}, Case{false, true, false}, Case{true, false, false}, Case{false, false, false},
        Case{true, true, true}, Case{false, true, true}, Case{false, false, true}}) {
    SCOPED_TRACE(::testing::Message() << "playlist " << c.playlist << ", ready at once " << c.readyAtOnce
                                      << ", continuous " << c.continuous);
    auto app = std::make_shared<ListedApp>();
    app->playlist = c.playlist;
    app->ready = c.readyAtOnce;
    ComponentServices::of(*control_).findAdvertisingApp = [app](const std::string& name) {
      return name == "X" ? app : nullptr;
    };
    auto m = overApp("advertising.X", c.continuous);
    m->play();
    m->shown();
    timers_.runDue();
    if (!c.readyAtOnce) {
      seconds(30);
      EXPECT_TRUE(m->isVisible()) << "an app that is not ready yet holds the component";
      app->ready = true;
      app->announce();
      QCoreApplication::sendPostedEvents();
      timers_.runDue();
    }
    seconds(4.9);
    EXPECT_TRUE(m->isVisible());
    seconds(0.2);
    EXPECT_EQ(m->isVisible(), c.continuous);
    ComponentServices::of(*control_).findAdvertisingApp = nullptr;
  }
}

// An app's item played from where it is goes by the rule of a feed's: the web only, never a file
// or the player's own API.
TEST_F(DynamicComponent, AnAppsItemPlaysFromTheWebOnly) {
  struct Case {
    const char* address;
    bool played;
  };
  const Case cases[] = {
      {"https://example.com/a.png", true},
      {"http://127.0.0.1:8005/getScreenShot", false},
      {"file:///etc/passwd", false},
      {"qrc:/x.png", false},
  };
  for (const Case& c : cases) {
    auto app = std::make_shared<ListedApp>();
    auto e = std::make_shared<ComponentPlaylistElement>();
    auto file = std::make_shared<MediaFileType>();
    file->id = "a";
    file->fileData = std::make_shared<MediaFileDataType>("a", c.address, "a", std::nullopt, MediaTypeEnum::IMAGE, "", 0,
                                                         0, "", "", "", "");
    e->file = std::move(file);
    e->frequency = 1;
    e->duration = 5;
    e->source = DynamicMediaSource::app;
    e->local = false;
    app->elements = {e};
    ComponentServices::of(*control_).findAdvertisingApp = [app](const std::string& name) {
      return name == "X" ? app : nullptr;
    };
    auto m = overApp("advertising.X");
    ASSERT_EQ(m->elementCount(), 1) << c.address;
    EXPECT_EQ(m->makeElementModel() != nullptr, c.played) << c.address;
    ComponentServices::of(*control_).findAdvertisingApp = nullptr;
  }
}

// An app source names an installed app by its whole text or, as "advertising.X", by the name
// after its type; a text of three or more pieces is a name as it stands.
TEST_F(DynamicComponent, AppSourceFindsTheAppByItsWholeNameOrTheNameAfterItsType) {
  struct Case {
    const char* mediaApp;
    std::vector<std::string> installed;
    bool found;
  };
  const Case cases[] = {
      {"advertising.X", {"X"}, true},
      {"advertising.X", {"advertising.X"}, true},
      {"X", {"X"}, true},
      {"x.y.z", {"x.y.z"}, true},
      {"x.y.z", {"z"}, false},
      {"other.X", {"X"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mediaApp);
    auto app = std::make_shared<ListedApp>();
    auto e = std::make_shared<ComponentPlaylistElement>();
    e->file = mediaFile("a.png", MediaTypeEnum::IMAGE);
    e->file->fileData->filename = "https://example.com/a.png";
    e->frequency = 1;
    e->duration = 5;
    e->source = DynamicMediaSource::app;
    app->elements = {e};
    const std::vector<std::string> installed = c.installed;
    ComponentServices::of(*control_).findAdvertisingApp = [app, installed](const std::string& name) {
      return std::find(installed.begin(), installed.end(), name) != installed.end() ? app : nullptr;
    };
    LogLines logs;
    auto m = overApp(c.mediaApp);
    EXPECT_EQ(m->elementCount(), c.found ? 1 : 0);
    EXPECT_EQ(logs.count("could not find app for "), c.found ? 0 : 1);
    ComponentServices::of(*control_).findAdvertisingApp = nullptr;
  }
}

// An app's new list while its component plays starts the component again at the first element
// of the new list, with the normal transition and a new element timer. A paused or stopped
// component takes no new list; a resumed one hears the app again.
TEST_F(DynamicComponent, ANewAppListRestartsAtItsFirstElementAndPausesEndTheWatch) {
  auto app = std::make_shared<ListedApp>();
  auto item = [](const std::string& name) {
    auto e = std::make_shared<ComponentPlaylistElement>();
    e->file = mediaFile(name, MediaTypeEnum::IMAGE);
    e->file->fileData->filename = "https://example.com/" + name;
    e->frequency = 1;
    e->duration = 10;
    e->source = DynamicMediaSource::app;
    return e;
  };
  app->elements = {item("a.png"), item("b.png"), item("c.png")};
  ComponentServices::of(*control_).findAdvertisingApp = [app](const std::string& name) {
    return name == "X" ? app : nullptr;
  };
  // The app tells on its own thread; the component takes the list on the main thread's loop.
  auto announce = [&] {
    app->announce();
    QCoreApplication::sendPostedEvents();
    timers_.runDue();
  };
  auto m = overApp("advertising.X");
  m->play();
  m->shown();
  timers_.runDue();
  m->show(1, Transition::swipeRight);
  seconds(3);
  ASSERT_EQ(shownName(*m), "b.png");
  int normalFlips = 0;
  AnimationController* normal = m->animationController()->normal();
  QObject::connect(normal, &AnimationController::refreshChanged, [&] { ++normalFlips; });
  const int changes = m->transitionCounter();
  app->elements = {item("d.png"), item("e.png")};
  announce();
  EXPECT_EQ(m->index(), 0);
  EXPECT_EQ(shownName(*m), "d.png");
  EXPECT_EQ(normalFlips, 1);
  EXPECT_TRUE(normal->animated());
  EXPECT_EQ(m->transitionCounter(), changes);
  EXPECT_DOUBLE_EQ(secondsToNextStep(*m), 9.5);  // a new timer for the first element
  // Ready again without a playlist: the list it has starts again.
  m->show(1, Transition::swipeRight);
  seconds(3);
  app->playlist = false;
  announce();
  EXPECT_EQ(m->index(), 0);
  EXPECT_EQ(shownName(*m), "d.png");
  EXPECT_EQ(m->elementCount(), 2);
  EXPECT_DOUBLE_EQ(secondsToNextStep(*m), 9.5);
  app->playlist = true;

  m->pause(true);
  app->elements = {item("f.png")};
  announce();
  EXPECT_EQ(shownName(*m), "d.png");
  m->resume();
  announce();
  EXPECT_EQ(shownName(*m), "f.png");
  m->stop();
  app->elements = {item("g.png")};
  announce();
  EXPECT_EQ(shownName(*m), "f.png");
  ComponentServices::of(*control_).findAdvertisingApp = nullptr;
}

// Each element sounds at the component's volume as it is when the element is made.
TEST_F(DynamicComponent, ElementsTakeTheComponentsVolumeAsItIsNow) {
  library({mediaFile("a.mp4", MediaTypeEnum::VIDEO)});
  auto m = make(Settings{});
  ASSERT_TRUE(spinUntil([&] { return m->readyToPlay(); }, 20000));
  m->setVolume(0.25f, 0);
  auto element = std::dynamic_pointer_cast<VolumeViewModel>(m->makeElementModel());
  ASSERT_NE(element, nullptr);
  EXPECT_FLOAT_EQ(element->volume(), 0.25f);
}

TEST(DynamicComponentDots, SizeFillsAtMostEightyPercentAndNeverExceedsEightPoints) {
  struct Case {
    double width;
    int maxIndex;
    double size;
  };
  const Case cases[] = {
      {400, 1, 8.0},            // two elements: min(320 / 3, 8)
      {400, 39, 320.0 / 79},    // forty: about 4.05 points, the row spans 320
      {400, 0, 0.0},            // one element: no dots
      {400, -1, 0.0},           // none
      {40, 2, 32.0 / 5},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(DynamicComponentViewModel::pageDotSize(c.width, c.maxIndex), c.size) << c.width << " " << c.maxIndex;
  EXPECT_DOUBLE_EQ(79 * DynamicComponentViewModel::pageDotSize(400, 39), 320.0);
}

TEST_F(DynamicComponent, MenuItemsShowPreviewsOfTheFolder) {
  library({mediaFile("a.jpg", MediaTypeEnum::IMAGE), mediaFile("b.jpg", MediaTypeEnum::IMAGE)});
  std::ofstream(mediaFolder() / "a.jpg") << "a";
  std::ofstream(mediaFolder() / "uuid-b.jpg.original.preview") << "b";
  auto m = started(Settings{});
  const QVariantList items = m->menuItems();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].toMap()["title"].toString(), QStringLiteral("a.jpg"));
  EXPECT_EQ(items[0].toMap()["preview"].toUrl(),
            QUrl::fromLocalFile(QString::fromStdString((mediaFolder() / "a.jpg").string())));
  EXPECT_EQ(items[1].toMap()["preview"].toUrl(),
            QUrl::fromLocalFile(QString::fromStdString((mediaFolder() / "uuid-b.jpg.original.preview").string())));
}

class DynamicFeed : public DynamicComponent {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(served_.path() / "media");
    std::ofstream(served_.path() / "page.html") << "<html><head><meta charset=utf-8></head><body><p>no feed<br></body></html>";
  }
  void writeFeed(const std::string& items) {
    std::ofstream(served_.path() / "feed.xml") << "<rss version=\"2.0\"><channel><title>t</title>" << items
                                              << "</channel></rss>";
  }
  TempDir served_;
};

TEST_F(DynamicFeed, FeedItemsPlayAndABadItemIsLeftOut) {
  testing::FolderHttpServer server(QString::fromStdString(served_.path().string()));
  ASSERT_NE(server.port(), 0);
  writeFeed("<item><title>One</title><description>first</description><duration>3</duration>"
            "<enclosure url=\"" + server.url("media/1.png") + "\" type=\"image/png\"/></item>"
            "<item/>"
            "<item><title>Two</title><enclosure url=\"" + server.url("media/2.png") + "\" type=\"image/png\"/></item>");
  Settings s;
  s.source = DynamicMediaSource::url;
  s.feed = server.url("feed.xml");
  auto m = make(s);
  timers_.runDue();
  m->play();
  m->shown();
  ASSERT_TRUE(spinUntil([&] { return m->elementCount() == 2; }, 20000));
  timers_.runDue();
  EXPECT_EQ(shownName(*m), "One");
  auto* image = dynamic_cast<ImageViewModel*>(m->controller()->model());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->source().toString().toStdString(), server.url("media/1.png"));
  EXPECT_EQ(control_->mustacheData()["dynamic1"]["description"], "first");
  EXPECT_DOUBLE_EQ(secondsToNextStep(*m), 2.5);
}

TEST_F(DynamicFeed, AFeedThatIsNoneIsLoggedAndKeepsTheList) {
  testing::FolderHttpServer server(QString::fromStdString(served_.path().string()));
  ASSERT_NE(server.port(), 0);
  writeFeed("<item><title>One</title><enclosure url=\"" + server.url("media/1.png") + "\" type=\"image/png\"/></item>");
  Settings s;
  s.source = DynamicMediaSource::url;
  s.feed = server.url("feed.xml");
  auto m = make(s);
  timers_.runDue();
  ASSERT_TRUE(spinUntil([&] { return m->elementCount() == 1; }, 20000));

  // The next play reads the feed again, which is a web page now: one notice, the list stays.
  std::filesystem::copy_file(served_.path() / "page.html", served_.path() / "feed.xml",
                             std::filesystem::copy_options::overwrite_existing);
  LogLines logs;
  m->play();
  const std::string line = "Couldn't read feed\u00A0" + server.url("feed.xml");
  ASSERT_TRUE(spinUntil([&] { return logs.count(line) == 1; }, 20000)) << logs.text();
  EXPECT_EQ(m->elementCount(), 1);
  EXPECT_FALSE(m->hasError());

  // A feed that is none, whatever the server answered, is a notice; only a transfer that fails is
  // the component's failure.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const std::string nobody = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/feed.xml";
  closed.close();
  struct Case {
    std::string feed;
    bool failure;
  };
  for (const Case& c :
       {Case{server.url("page.html"), false}, Case{server.url("none.xml"), false}, Case{nobody, true}}) {
    SCOPED_TRACE(c.feed);
    LogLines caseLogs;
    Settings other = s;
    other.feed = c.feed;
    auto m2 = make(other);
    timers_.runDue();
    if (c.failure) {
      ASSERT_TRUE(spinUntil([&] { return m2->hasError(); }, 20000));
      EXPECT_EQ(caseLogs.count("Error parsing remote folder: "), 1);
      EXPECT_EQ(caseLogs.count("Couldn't read feed"), 0);
    } else {
      ASSERT_TRUE(spinUntil([&] { return caseLogs.count("Couldn't read feed\u00A0" + c.feed) == 1; }, 20000))
          << caseLogs.text();
      EXPECT_EQ(caseLogs.count("Error parsing remote folder: "), 0);
      EXPECT_FALSE(m2->hasError());
    }
  }
}

// The feed's server starts 3 s after the component asked it: a continuous component, which keeps
// its slide, asks again after an element's time and shows the feed's pictures; one that is not
// continuous ends as with an empty list, giving its slide back for a next round that asks anew.
TEST_F(DynamicFeed, AFeedServerThatStartsLateIsAskedAgain) {
  for (const bool continuous : {true, false}) {
    SCOPED_TRACE(continuous ? "continuous" : "not continuous");
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    writeFeed("<item><title>One</title><enclosure url=\"" + base + "media/1.png\" type=\"image/png\"/></item>");
    Settings s;
    s.source = DynamicMediaSource::url;
    s.feed = base + "feed.xml";
    s.continuous = continuous;
    LogLines logs;
    auto m = make(s);
    timers_.runDue();
    m->play();
    m->shown();
    ASSERT_TRUE(spinUntil([&] { return m->hasError(); }, 20000)) << logs.text();
    EXPECT_GE(logs.count("Error parsing remote folder: "), 1);

    seconds(3);
    testing::LocalHttpServer server({"-u", "-m", "http.server", QString::number(port), "--bind", "127.0.0.1",
                                     "--directory", QString::fromStdString(served_.path().string())});
    ASSERT_EQ(server.port(), port);
    seconds(2);
    if (continuous) {
      ASSERT_TRUE(spinUntil([&] { return m->elementCount() == 1; }, 20000)) << logs.text();
      timers_.runDue();
      EXPECT_EQ(shownName(*m), "One");
      EXPECT_TRUE(m->isVisible());
    } else {
      seconds(10);
      EXPECT_FALSE(m->isVisible());
      EXPECT_EQ(m->elementCount(), 0);
    }
  }
}

// Items of a feed name media of every scheme and of every spelling of this machine's API: only
// those on the web and the files of the content's own media folder are played.
TEST_F(DynamicFeed, ItemsReachOnlyTheWebAndTheMediaFolder) {
  testing::FolderHttpServer server(QString::fromStdString(served_.path().string()));
  ASSERT_NE(server.port(), 0);
  const std::string own = "file://" + (mediaFolder() / "ok.jpg").string();
  struct Item {
    std::string title;
    std::string url;
    const char* type;
    bool played;
  } items[] = {
      {"web", server.url("media/1.png"), "image/png", true},
      {"own file", own, "image/jpeg", true},
      {"passwd as video", "file:///etc/passwd", "video/mp4", false},
      {"passwd as PDF", "file:///etc/passwd", "pdf/pdf", false},
      {"file by dots", "file://" + (mediaFolder() / ".." / ".." / "secret.jpg").string(), "image/jpeg", false},
      {"api", "http://127.0.0.1:8005/skip?x=1", "image/png", false},
      {"api mapped", "http://[::ffff:127.0.0.1]:8005/skip?x=1", "video/mp4", false},
      {"api by name", "http://localhost:8005/notification?text=x", "image/png", false},
      {"api shortened", "http://127.1:8005/skip?x=1", "image/png", false},
      {"ftp", "ftp://example.com/x.png", "image/png", false},
      {"data", "data:image/png;base64,AAAA", "image/png", false},
  };
  std::string xml;
  for (const Item& item : items)
    xml += "<item><title>" + item.title + "</title><enclosure url=\"" + item.url + "\" type=\"" + item.type +
           "\"/></item>";
  writeFeed(xml);
  Settings s;
  s.source = DynamicMediaSource::url;
  s.feed = server.url("feed.xml");
  s.playorder = "";
  LogLines logs;
  auto m = make(s);
  timers_.runDue();
  ASSERT_TRUE(spinUntil([&] { return m->elementCount() > 0; }, 20000));
  std::vector<std::string> titles;
  for (const auto& e : m->elements()) titles.push_back(e->title);
  std::vector<std::string> expected;
  for (const Item& item : items)
    if (item.played) expected.push_back(item.title);
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return lowerAscii(a) < lowerAscii(b); });
  EXPECT_EQ(titles, expected);
  EXPECT_EQ(logs.count("items left out, their media neither on the web nor in the media folder"), 1) << logs.text();

  // A feed that is a file is not read at all.
  Settings f = s;
  f.feed = "file://" + (served_.path() / "feed.xml").string();
  auto local = make(f);
  timers_.runDue();
  ASSERT_TRUE(spinUntil([&] { return local->hasError(); }, 20000));
  EXPECT_EQ(local->elementCount(), 0u);
  EXPECT_EQ(logs.count("Error parsing remote folder: the address is not on the web"), 1);
}

}  // namespace
}  // namespace oblanto
