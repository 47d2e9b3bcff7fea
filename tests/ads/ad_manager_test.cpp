/*
 * Tests how an ad slot picks, prepares, shows and ends the models for the elements its scheduler
 * plans. The fixture builds a content tree, a scheduler with a fixed plan and factories that
 * return recording models instead of real players. A test typically calls schedule(), moves the
 * manual clock, makes a slot() and then reads the controller's current model, its preload list and
 * the counters in the models. Because the clock is moved by hand, a test can look at the exact
 * second of a change.
 */
#include "ads/ad_manager_component_view_model.h"

#include <gtest/gtest.h>

#include <map>

#include "playlist/model/group_type.h"
#include "support/component_fixture.h"
#include "support/generated_orders.h"
#include "support/stored_display_groups.h"

namespace oblanto {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::OrderItem;

// 2025-03-10 (a Monday) 00:00 UTC.
const TimePoint kMonday{seconds(1741564800)};

// An element model that notes what it was made as and what its life brought it.
class MadeModel final : public oblanto::ComponentViewModel {
 public:
  // The trailing arguments mirror what the different factories receive; a factory without a URL,
  // mode, alternate or duration leaves the default, which tests can tell from a passed value.
  MadeModel(std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, std::string what, QUrl url = {},
            std::optional<ContentMode> mode = std::nullopt, std::shared_ptr<ComponentViewModel> alternate = nullptr,
            double duration = 0)
      : ComponentViewModel(std::move(c), r, ctl),
        what(std::move(what)),
        url(std::move(url)),
        mode(mode),
        alternate(std::move(alternate)),
        seconds(duration) {}
  // Each override counts the call and then lets the base class do its work, so the model still
  // behaves as a component.
  void play() override {
    ++plays;
    ComponentViewModel::play();
  }
  void pause(bool external) override {
    ++pauses;
    ComponentViewModel::pause(external);
  }
  void resume() override {
    ++resumes;
    ComponentViewModel::resume();
  }
  using ComponentViewModel::stop;
  void stop(double s) override {
    ++stops;
    ComponentViewModel::stop(s);
  }
  std::string what;
  QUrl url;
  std::optional<ContentMode> mode;
  std::shared_ptr<ComponentViewModel> alternate;
  double seconds = 0;
  int plays = 0, pauses = 0, resumes = 0, stops = 0;
  std::vector<std::string> programs;  // started through play(id)
};

// Gives null for a null model as well as for one of another class, so tests assert on the pointer
// before they read its fields.
MadeModel* made(ComponentViewModel* m) { return dynamic_cast<MadeModel*>(m); }

// Makes a position that is complete enough to be played: it has a file, a media id, a group and 10
// seconds. Tests then take away or change the one thing they are about. The id is made from the
// two kinds, as in "p-mediaimage", so two positions of the same kinds share it.
std::shared_ptr<OrderPosition> position(std::string mediaType, std::string realmediaType = "",
                                        std::optional<std::string> url = "/content/g/media/a.jpg") {
  auto p = std::make_shared<OrderPosition>();
  p->id = "p-" + mediaType + realmediaType;
  p->mediaType = std::move(mediaType);
  p->realmediaType = std::move(realmediaType);
  p->url = std::move(url);
  p->mediaId = "m1";
  p->mediaName = "spot";
  p->contentgroupId = "g";
  p->mediaDuration = 10;
  return p;
}

// Holds the slot's surroundings: the tree above it, the display groups, one scheduler and the
// preloading switch. The clock starts at kMonday, ten minutes before the first planned play.
class AdManager : public testing::ControllerFixture<ManualPlaybackTimers> {
 protected:
  AdManager() : ControllerFixture(kMonday) {
    // root > channel > program > timeline > slide, the ad slot below the slide.
    const PlaylistLevel levels[] = {PlaylistLevel::root, PlaylistLevel::channel, PlaylistLevel::program,
                                    PlaylistLevel::timeline, PlaylistLevel::slide};
    for (const auto level : levels) {
      auto g = std::make_shared<GroupType>();
      // Only the root gets the id "group", the one that findScheduler() answers to. A slot
      // therefore finds its scheduler only if it gets from its own element up to the root.
      g->id = tree_.empty() ? "group" : "n";
      g->type = level;
      if (!tree_.empty()) g->parent = tree_.back();
      tree_.push_back(g);
    }
    content_ = testing::element("ads", ComponentType::admanager);
    content_->parent = tree_.back();
  }

  // The lambdas that capture `this` read the fixture when they are called, so a test can swap the
  // scheduler or the preloading switch while a slot is alive.
  AdManagerServices services() {
    AdManagerServices s;
    // Makes a factory for one kind. The returned factory also checks that the content it is given
    // carries that kind as its type, and no longer the slot's own.
    auto maker = [](std::string what) {
      return [what](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& url,
                    std::optional<ContentMode> m) -> std::shared_ptr<ComponentViewModel> {
        EXPECT_EQ(keywordOf(c->data->type), what);
        return std::make_shared<MadeModel>(std::move(c), r, ctl, what, url, m);
      };
    };
    s.makeImageModel = maker("image");
    s.makeVideoModel = maker("video");
    s.makeAudioModel = maker("audio");
    s.makeDocumentModel = maker("document");
    s.makePlaylistModel = [](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl) {
      return std::make_shared<MadeModel>(std::move(c), r, ctl, "playlist");
    };
    // Notes the program's id instead of starting it, which lets tests tell a playlist that was
    // only made from one that was started.
    s.playProgram = [](ComponentViewModel& m, const std::string& id) { made(&m)->programs.push_back(id); };
    s.makeVastModel = [](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& tag,
                         std::shared_ptr<ComponentViewModel> alternate) -> std::shared_ptr<ComponentViewModel> {
      // The content handed to an ad tag's model must have caching switched on.
      EXPECT_TRUE(c->data->cacheActive.value_or(false));
      return std::make_shared<MadeModel>(std::move(c), r, ctl, "vast", tag, std::nullopt, std::move(alternate));
    };
    s.makeVioohModel = [](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl,
                          double duration) -> std::shared_ptr<ComponentViewModel> {
      return std::make_shared<MadeModel>(std::move(c), r, ctl, "viooh", QUrl(), std::nullopt, nullptr, duration);
    };
    s.findScheduler = [this](const std::string& group) -> AdScheduler* {
      // Any other group has no scheduler. After scheduler_.reset() this gives null for "group"
      // too.
      return group == "group" ? scheduler_.get() : nullptr;
    };
    s.preloading = [this] { return preloading_; };
    return s;
  }

  // A scheduler whose day plays `plays` one after another from 00:10, each for its seconds.
  void schedule(std::vector<std::shared_ptr<OrderPosition>> plays) {
    // The order of calls is free: a test may call this before or after slot(), and again to
    // replace the scheduler as a new load would.
    AdScheduler::Environment env;
    env.timers = &timers_;
    env.timeZone = [] { return TimeZone::utc(); };
    env.displayGroupsFile = displayGroups_.source();
    env.playerGroups = [] { return std::vector<std::string>{"pg"}; };
    env.preloading = [this] { return preloading_; };
    env.advancedLogging = [] { return false; };
    // The planner holds its own copy of the plays and ignores the orders, so the plan has exactly
    // these elements, and the same ones on any day it is asked for.
    env.planner = [plays](AdAlgorithm, const PlanRequest& r) {
      DayPlan p;
      p.day = r.day;
      p.start = r.day.start(r.zone);
      p.end = r.day.plusDays(1).start(r.zone);
      // With two plays of 10 seconds the first starts at 00:10:00 and the second at 00:10:10.
      TimePoint t = p.start + std::chrono::minutes(10);
      for (const auto& play : plays) {
        AdschedulerElement e(play);
        e.playbackDate = t;
        // Rounded to whole milliseconds, so fractions of a second survive: 12.5 seconds become
        // 12500 ms.
        t += milliseconds(std::llround(play->mediaDuration * 1000));
        p.elements.push_back(e);
      }
      return p;
    };
    // The new scheduler is built before the assignment destroys the old one. The single order only
    // gives it something to hold, since the planner decides what plays.
    scheduler_ =
        std::make_unique<AdScheduler>("group", testing::decodedOrders({OrderItem{"a", "order", "x"}}, TimeZone::utc()),
                                      AdAlgorithm::autoDistributed, std::move(env));
    scheduler_->start();
  }

  std::shared_ptr<AdManagerComponentViewModel> slot() {
    auto m = std::make_shared<AdManagerComponentViewModel>(content_, testing::refOf(*content_), *control_, services());
    // Runs the timers already due, so that what the constructor put off to the present moment is
    // done before the test looks at the slot.
    timers_.runDue();
    return m;
  }

  std::vector<std::shared_ptr<GroupType>> tree_;
  std::shared_ptr<ContentType> content_;
  testing::StoredDisplayGroups displayGroups_;
  // Declared after displayGroups_, whose source it was given, and so destroyed before it.
  std::unique_ptr<AdScheduler> scheduler_;
  // Read by both the slot's services and the scheduler's environment, so one switch sets both
  // sides.
  bool preloading_ = true;
};

// Goes through the kinds of positions and checks which factory is called and with what. Rows with
// an empty `what` expect no model at all.
TEST_F(AdManager, EachElementGetsTheModelOfItsKind) {
  auto fillerProgram = position("program");
  struct Case {
    const char* name;
    std::shared_ptr<OrderPosition> p;
    std::string what;  // "" for no model
    std::string alternate = "";
  };
  // Changes the position in place and hands it back, so that a row of the table can be written as
  // one expression.
  auto with = [](std::shared_ptr<OrderPosition> p, auto change) {
    change(*p);
    return p;
  };
  // Some rows pin down a choice: media of no kind counts as a video; an ad tag that prefers media
  // becomes that media's model, or none if the file is lacking; and an ad tag's own media or
  // filler becomes the alternate of the ad model.
  const std::vector<Case> cases = {
      {"an image", position("media", "image"), "image"},
      {"a film", position("media", "video"), "video"},
      {"a document", position("media", "document"), "document"},
      {"a sound", position("media", "audio"), "audio"},
      {"media of no kind", position("media", ""), "video"},
      {"the image fill", with(position("media", "image"), [](auto& p) { p.mediaId = kImageFillId; }), ""},
      {"media of no group", with(position("media", "image"), [](auto& p) { p.contentgroupId.clear(); }), ""},
      {"media without a file", position("media", "image", std::nullopt), ""},
      {"an ad tag that prefers media", with(position("adtag", "image"), [](auto& p) { p.preferMediaOverVast = true; }),
       "image"},
      {"an ad tag that prefers media it lacks",
       with(position("adtag", "image", std::nullopt), [](auto& p) { p.preferMediaOverVast = true; }), ""},
      {"an ad tag with media",
       with(position("adtag", "video"), [](auto& p) { p.adtagUrl = "https://ads.example/tag?x=1"; }), "vast", "video"},
      {"an ad tag with a filler",
       with(position("adtag", "", std::nullopt),
            [&](auto& p) {
              p.adtagUrl = "https://ads.example/tag";
              // The filler is a position of kind "program", hence the "playlist" expected as the
              // alternate.
              p.alternateFiller = fillerProgram;
            }),
       "vast", "playlist"},
      {"an ad tag alone",
       with(position("adtag", "", std::nullopt), [](auto& p) { p.adtagUrl = "https://ads.example/tag"; }), "vast"},
      {"an ad tag that is no address",
       with(position("adtag", "", std::nullopt), [](auto& p) { p.adtagUrl = "not an address"; }), ""},
      {"an ad tag without a tag", position("adtag", "", std::nullopt), ""},
      {"a VIOOH play", with(position("viooh"), [](auto& p) { p.mediaDuration = 12.5; }), "viooh"},
      {"a program", position("program"), "playlist"},
      {"an empty kind", position(""), ""},
      {"an unknown kind", position("banner"), ""},
  };
  // An empty plan keeps the slot from showing anything itself, so the models seen below come from
  // the direct calls of makeViewModel().
  schedule({});
  auto m = slot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = m->controller()->makeViewModel(AdschedulerElement(c.p));
    if (c.what.empty()) {
      EXPECT_EQ(v, nullptr);
      continue;
    }
    ASSERT_NE(v, nullptr);
    MadeModel* x = made(v.get());
    EXPECT_EQ(x->what, c.what);
    // A made model mixes two sources: the name comes from the position ("spot"), the id from the
    // slot's element ("ads").
    EXPECT_EQ(x->name(), "spot");
    EXPECT_EQ(x->id(), "ads");
    EXPECT_EQ(x->kind(), c.what);
    if (c.what == "vast") {
      // Tests for a prefix only, because one of the tags goes on with a query.
      EXPECT_EQ(x->url.toString().toStdString().rfind("https://ads.example/tag", 0), 0u);
    }
    if (c.what == "viooh") {
      EXPECT_EQ(x->seconds, 12.5);
    }
    if (c.what == "image" || c.what == "video") {
      // The position holds a plain path, which must arrive as a file URL.
      EXPECT_EQ(x->url, QUrl::fromLocalFile("/content/g/media/a.jpg"));
    }
    if (c.alternate.empty()) {
      EXPECT_EQ(x->alternate, nullptr);
    } else {
      ASSERT_NE(x->alternate, nullptr);
      EXPECT_EQ(made(x->alternate.get())->what, c.alternate);
    }
    EXPECT_TRUE(x->programs.empty()) << "nothing plays while it is only made";
  }
}

TEST_F(AdManager, TheFitOfTheSlotScalesItsImagesAndFilms) {
  // Two words lead to fit, and a missing or unknown one falls back to fill, the same as "cover".
  const std::vector<std::pair<std::optional<std::string>, ContentMode>> cases = {
      {"fit", ContentMode::fit},    {"contain", ContentMode::fit},     {"stretch", ContentMode::stretch},
      {"cover", ContentMode::fill}, {std::nullopt, ContentMode::fill}, {"other", ContentMode::fill}};
  schedule({});
  for (const auto& [fit, mode] : cases) {
    SCOPED_TRACE(fit.value_or("(none)"));
    // Set before the slot is made, and a new slot is made for each case, so no case sees the fit
    // of the one before.
    content_->data->setContentfit(fit);
    auto m = slot();
    auto v = m->controller()->makeViewModel(AdschedulerElement(position("media", "image")));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(made(v.get())->mode, mode);
  }
}

// Counted from 00:10, the image runs from 0 to 100 s, the program to 200, the fill to 300 and the
// film to 400. Announced 120 s ahead, the program is known from -20 s, the fill from 80 s and the
// film from 180 s. The times checked below lie on either side of these.
TEST_F(AdManager, AnnouncedElementsAreMadeAheadAndPlayOnlyWhenCurrent) {
  // Plays of 100 s from 00:10: an image, a program, the image fill, a film.
  auto program = position("program");
  program->mediaId = "prog-7";
  auto fill = position("media", "image");
  fill->mediaId = kImageFillId;
  std::vector<std::shared_ptr<OrderPosition>> plays = {position("media", "image"), program, fill,
                                                       position("media", "video")};
  for (auto& p : plays) p->mediaDuration = 100;
  schedule(plays);
  auto at = [](int s) { return kMonday + std::chrono::minutes(10) + seconds(s); };
  // The program's announcement time has passed before the slot exists, so this also covers a slot
  // that starts late.
  timers_.advanceTo(at(1));
  auto m = slot();
  auto* c = m->controller();
  ASSERT_NE(c->model(), nullptr);
  MadeModel* first = made(c->model());
  EXPECT_EQ(first->what, "image");
  EXPECT_EQ(first->plays, 1);
  // The program is announced 120 s ahead: made then, its program not started.
  ASSERT_EQ(c->preloadElements().size(), 1u);
  MadeModel* ahead = made(c->preloadElements().begin()->second.get());
  EXPECT_EQ(ahead->what, "playlist");
  EXPECT_TRUE(ahead->programs.empty());
  EXPECT_EQ(ahead->plays, 0);
  // The image fill is announced but makes no model.
  timers_.advanceTo(at(90));
  // The one entry is still the program: the fill, announced at 80 s, added nothing.
  EXPECT_EQ(c->preloadElements().size(), 1u);

  timers_.advanceTo(at(100));
  ASSERT_EQ(c->model(), ahead) << "the model made ahead is the one shown";
  // The id is that of the position's media, and the program starts only now that its element is
  // current.
  EXPECT_EQ(ahead->programs, std::vector<std::string>{"prog-7"});
  EXPECT_EQ(ahead->plays, 1);
  EXPECT_EQ(first->stops, 0) << "the old element is still drawn while it fades out";
  EXPECT_TRUE(c->preloadElements().empty()) << "the started element left the list";
  timers_.advanceTo(at(101));
  // One second later the fade is over and the old model has been stopped, exactly once.
  EXPECT_EQ(first->stops, 1);

  timers_.advanceTo(at(190));
  // The film was announced at 180 s, while the program plays and two elements before its own
  // start.
  ASSERT_EQ(c->preloadElements().size(), 1u);
  MadeModel* film = made(c->preloadElements().begin()->second.get());
  EXPECT_EQ(film->what, "video");
  timers_.advanceTo(at(200));
  EXPECT_EQ(c->model(), nullptr) << "the image fill shows nothing";
  timers_.advanceTo(at(300));
  // The same pointer again: the film made ahead outlasted the empty stretch of the fill.
  EXPECT_EQ(c->model(), film);
  EXPECT_EQ(ahead->stops, 1);
  EXPECT_TRUE(c->preloadElements().empty());
}

TEST_F(AdManager, WithoutPreloadingEachModelIsMadeWhenItsElementStarts) {
  preloading_ = false;
  schedule({position("media", "image"), position("media", "video")});
  timers_.advanceTo(kMonday + std::chrono::minutes(10));
  auto m = slot();
  auto* c = m->controller();
  ASSERT_NE(c->model(), nullptr);
  EXPECT_TRUE(c->preloadElements().empty());
  // Moves to 00:10:10, the end of the first play and the start of the second.
  timers_.advance(seconds(10));
  ASSERT_NE(c->model(), nullptr);
  EXPECT_EQ(made(c->model())->what, "video");
  EXPECT_TRUE(c->preloadElements().empty());
}

// The plan runs on the clock: a paused slot goes on with it, and only its end reaches the element.
TEST_F(AdManager, PauseAndResumeLeaveTheElementThatPlays) {
  schedule({position("media", "video"), position("media", "image")});
  timers_.advanceTo(kMonday + std::chrono::minutes(10));
  auto m = slot();
  MadeModel* shown = made(m->controller()->model());
  ASSERT_NE(shown, nullptr);
  m->pause(true);
  EXPECT_TRUE(m->paused());
  // The slot counts as paused, yet the element it shows is not told.
  EXPECT_EQ(shown->pauses, 0);
  timers_.advance(seconds(10));
  MadeModel* next = made(m->controller()->model());
  ASSERT_NE(next, nullptr);
  // The next element came on time although the slot was paused, and it was not paused on arrival
  // either.
  EXPECT_EQ(next->what, "image");
  EXPECT_EQ(next->pauses, 0);
  m->resume();
  EXPECT_FALSE(m->paused());
  EXPECT_EQ(next->resumes, 0);
  // Unlike pause and resume, the stop is passed on, here to the element that replaced the first.
  m->stop(0);
  EXPECT_EQ(next->stops, 1);
}

// A play is due at this moment, so without the change made by each case the slot would show an
// image.
TEST_F(AdManager, WithoutASchedulerTheSlotStaysEmpty) {
  schedule({position("media", "image")});
  timers_.advanceTo(kMonday + std::chrono::minutes(10));
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"another group", [&] { tree_.front()->id = "other"; }},
      {"a shorter tree", [&] { tree_[1]->parent.reset(); }},
      {"a plan of no day", [&] { schedule({}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Applied before the slot is made; the lines at the end of the loop put the tree and the plan
    // back for the next case.
    c.change();
    auto m = slot();
    EXPECT_EQ(m->controller()->model(), nullptr);
    // Waits well beyond the two seconds in which a slot elsewhere in these tests takes up a new
    // scheduler, so a late model would be noticed.
    timers_.advance(seconds(30));
    EXPECT_EQ(m->controller()->model(), nullptr);
    tree_.front()->id = "group";
    tree_[1]->parent = tree_.front();
    schedule({position("media", "image")});
  }
}

TEST_F(AdManager, ASlotTakesUpItsGroupsSchedulerWhenItComesLater) {
  // The order files are read off the main thread: the first slide can be made before its
  // scheduler, and a slide that stays on screen outlives a load of the schedulers.
  timers_.advanceTo(kMonday + std::chrono::minutes(10));
  auto m = slot();
  auto* c = m->controller();
  EXPECT_EQ(c->model(), nullptr);
  schedule({position("media", "image"), position("media", "video")});
  // The slot gets no call from the test here: it has to find the new scheduler by itself within
  // two seconds.
  timers_.advance(seconds(2));
  ASSERT_NE(c->model(), nullptr) << "the slot plays its scheduler once it is made";
  EXPECT_EQ(made(c->model())->what, "image");

  // The new plan starts at 00:10 as well, so at this moment its first play, now the film, is the
  // current one.
  schedule({position("media", "video"), position("media", "image")});
  timers_.advance(seconds(2));
  ASSERT_NE(c->model(), nullptr) << "the slot follows the scheduler a new load made";
  EXPECT_EQ(made(c->model())->what, "video");
  // At 11 seconds the second play, begun at 10, is on. It shows that the slot follows the new
  // scheduler's changes and did not just read its state once.
  timers_.advanceTo(kMonday + std::chrono::minutes(10) + seconds(11));
  ASSERT_NE(c->model(), nullptr);
  EXPECT_EQ(made(c->model())->what, "image") << "and its changes";
}

TEST_F(AdManager, ASchedulerThatGoesLeavesTheSlotEmptyAndWhole) {
  schedule({position("media", "image"), position("media", "video")});
  timers_.advanceTo(kMonday + std::chrono::minutes(10));
  auto m = slot();
  // Makes sure the slot was showing something, or the emptiness checked at the end would prove
  // nothing.
  ASSERT_NE(m->controller()->model(), nullptr);
  scheduler_.reset();  // a content load drops the schedulers while the slide still shows
  timers_.advance(seconds(30));
  // The controller must report no scheduler instead of keeping a pointer to the destroyed one.
  EXPECT_EQ(m->controller()->adScheduler(), nullptr);
  // An update asked for directly has to cope with the missing scheduler too, and leaves no model
  // behind.
  m->controller()->updateModel();
  EXPECT_EQ(m->controller()->model(), nullptr);
}

}  // namespace
}  // namespace oblanto
