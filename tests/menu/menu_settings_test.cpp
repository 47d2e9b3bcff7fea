/*
 * Checks the menu model with neither a view nor a running player: which nodes a menu lists, how a
 * component's data configures it, what its entries answer, how drags become scroll steps and how
 * another player's answer fills a menu. Two small controllers take the player's place, one that
 * hands out playlists and a current program, and one that renders a template and records sounds,
 * touches and remote plays. The list tests change the sample trees first, then hand their roots to
 * a controller and build MenuSettings from a node or a content element.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "menu/model/channel_switch.h"
#include "menu/model/menu_settings.h"
#include "menu/model/scroll_drag.h"
#include "menu_fixture.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using testing::MenuTrees;
using testing::TreeNode;

// A controller that plays nothing: the model's lists and configuration need only the playlists.
class ListingControl final : public MenuControl {
 public:
  // The controller keeps its own copy of the roots, so the test that replaces the playlist has to
  // assign a new controller besides dropping the trees.
  explicit ListingControl(Roots roots) : roots_(std::move(roots)) {}
  const Roots& playlists() const override { return roots_; }
  const PlayNode* currentProgram() const override { return program; }
  const PlayNode* mainSlide() const override { return nullptr; }
  const PlayNode* menuLevel() const override { return nullptr; }
  void setMenuLevel(const PlayNode*) override {}
  void playSound(const std::string&) override {}
  void startTouchTimeoutTimer() override {}
  bool playFromMenu(const PlayNode&) override { return false; }
  void addToManualPlayHistory(const PlayNode*) override {}
  // Set directly by a test and not owned. Null means that no program plays, which leaves a level
  // menu without a backdrop type.
  const PlayNode* program = nullptr;

 private:
  Roots roots_;
};

// Keeps order and duplicates, so comparing two id lists also checks the sequence of the nodes.
std::vector<std::string> ids(const std::vector<const PlayNode*>& nodes) {
  std::vector<std::string> out;
  for (const PlayNode* n : nodes) out.push_back(n->id());
  return out;
}

std::vector<std::string> ids(const MenuSettings::Items& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item->id());
  return out;
}

using Ids = std::vector<std::string>;

// Each row walks from `start` to the level `kind` twice. collectElements returns the nodes of that
// level whatever their look, and visibleElements leaves out those with an inactive item: from p1
// the first gives p1-s1, p1-s2 and p1-s3, the second drops p1-s2.
TEST(MenuCollect, WalkFollowsTheLevelRules) {
  MenuTrees t;
  NodeMenuLook hidden;
  hidden.itemActive = false;
  t.node("p1-s2").setMenuLook(hidden);
  // Hung below a slide, so it must not turn up in the rows that ask for channels, programs or
  // slides; only the two rows that start at the node itself are about it.
  TreeNode& loose = t.node("p1-s3").add("untyped", PlaylistLevel::content);
  loose.setUntyped();
  struct Row {
    const char* start;
    PlaylistLevel kind;
    Ids collected;
    Ids visible;
  };
  const std::vector<Row> rows{
      // A root stands for every loaded playlist, in playlist order.
      {"g1", PlaylistLevel::channel, {"ch1", "ch2", "ch3"}, {"ch1", "ch2", "ch3"}},
      {"g2", PlaylistLevel::program, {"p1", "p2", "p3", "p4"}, {"p1", "p2", "p3", "p4"}},
      {"ch1", PlaylistLevel::program, {"p1", "p2"}, {"p1", "p2"}},
      // A program lists its leading timeline only; one without a leading child lists nothing.
      {"p1", PlaylistLevel::slide, {"p1-s1", "p1-s2", "p1-s3"}, {"p1-s1", "p1-s3"}},
      {"p2", PlaylistLevel::slide, {}, {}},
      {"g1",
       PlaylistLevel::slide,
       {"p1-s1", "p1-s2", "p1-s3", "p3-s1", "p4-s1", "p4-s2"},
       {"p1-s1", "p1-s3", "p3-s1", "p4-s1", "p4-s2"}},
      // At or below the listed level: nothing; the node of that level: itself.
      {"p1-main", PlaylistLevel::root, {}, {}},
      {"p1-s1", PlaylistLevel::root, {}, {}},
      {"p1-s1", PlaylistLevel::slide, {"p1-s1"}, {"p1-s1"}},
      {"p1-bg", PlaylistLevel::slide, {"p1-bg-s1"}, {"p1-bg-s1"}},
      // An untyped node is a content element.
      {"untyped", PlaylistLevel::content, {"untyped"}, {"untyped"}},
      {"untyped", PlaylistLevel::slide, {}, {}},
  };
  // Taken once the look and the extra node are in place, and passed to both walks because a start
  // at a root reaches beyond that root's own children.
  const auto roots = t.roots();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.start) + " at level " + std::to_string(rawValue(row.kind)));
    EXPECT_EQ(ids(MenuSettings::collectElements(t.node(row.start), row.kind, roots)), row.collected);
    EXPECT_EQ(ids(MenuSettings::visibleElements(t.node(row.start), row.kind, roots)), row.visible);
  }
}

// Covers both overloads: the first goes by the level that is open, the second by the datatype text
// of a data source.
TEST(MenuCollect, ListedLevels) {
  using L = PlaylistLevel;
  // Channels, programs and slides are listed one step down, with the timeline skipped. From a
  // timeline on the answer is root, a level that cannot lie below the open node, so the walk
  // collects nothing; that is how the menu of p1-main comes out empty.
  const std::vector<std::pair<std::optional<L>, L>> open{
      {L::root, L::channel}, {L::channel, L::program}, {L::program, L::slide}, {L::timeline, L::root},
      {L::slide, L::root},   {L::content, L::root},    {std::nullopt, L::root}};
  for (const auto& [level, listed] : open) EXPECT_EQ(MenuSettings::listedLevel(level), listed);
  // The text is compared with its case, so "Channels" is as unknown as an empty or unset datatype,
  // and all three fall back to slides.
  const std::vector<std::pair<std::optional<std::string>, L>> data{{"channels", L::channel}, {"programs", L::program},
                                                                   {"slides", L::slide},     {"Channels", L::slide},
                                                                   {"", L::slide},           {std::nullopt, L::slide}};
  for (const auto& [datatype, listed] : data) EXPECT_EQ(MenuSettings::listedLevel(datatype), listed);
}

TEST(MenuLevelMenu, ListsTheOpenLevelsChildren) {
  MenuTrees t;
  ListingControl control(t.roots());
  // The look is put on p1 alone. The rows check only fields that it leaves untouched, so p1 can
  // share the table with levels that have no look of their own.
  NodeMenuLook plain;
  plain.headlineVisible = false;
  plain.iconLabelVisible = false;
  plain.backgroundType = "hero";
  t.node("p1").setMenuLook(plain);
  struct Row {
    const char* level;
    std::string headline;
    Ids items;
  };
  const std::vector<Row> rows{
      {"g1", "g1 root", {"ch1", "ch2", "ch3"}},
      {"ch1", "ch1 name", {"p1", "p2"}},
      {"p1", "p1 name", {"p1-s1", "p1-s2", "p1-s3"}},
      // An empty menu keeps its headline.
      {"p2", "p2 name", {}},
      {"p1-main", "p1-main", {}},
      {"p1-s1", "p1 slide 1", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    MenuSettings menu(t.node(row.level), control, nullptr);
    EXPECT_EQ(menu.headline, row.headline);
    EXPECT_EQ(ids(menu.items), row.items);
    EXPECT_EQ(menu.scrollDirection, MenuAxes::horizontal);
    EXPECT_DOUBLE_EQ(menu.rowHeight, 1.0);
    EXPECT_TRUE(menu.iconVisible);
    // A level menu must come with a tap action even when it lists nothing, since callers invoke it
    // without a check of their own.
    ASSERT_TRUE(menu.tapAction);
  }
  // The look comes from the open level, the backdrop from the program that plays.
  MenuSettings p1(t.node("p1"), control, nullptr);
  EXPECT_FALSE(p1.headlineVisible);
  EXPECT_FALSE(p1.iconLabelVisible);
  // p1 carries "hero" itself, yet its own menu shows no backdrop type while `program` is null.
  EXPECT_EQ(p1.backgroundtype, "");
  // With p1 playing, the menu of ch1 takes "hero" from p1 but keeps its own visible headline, so
  // the two sources do not mix.
  control.program = &t.node("p1");
  EXPECT_EQ(MenuSettings(t.node("ch1"), control, nullptr).backgroundtype, "hero");
  EXPECT_TRUE(MenuSettings(t.node("ch1"), control, nullptr).headlineVisible);
}

// One configuration of a content element and the menu expected from it. Rows that leave out the
// last two fields expect scrolling along both axes and a full row height of 1.0.
struct ComponentRow {
  const char* name;
  std::function<void(DataType&)> configure;
  std::string headline;
  Ids items;
  MenuAxes axes = MenuAxes::both;
  double rowHeight = 1.0;
};

// A level of 500 entries lists each of them, in order, with its headline; an entry past the end
// of the grid's first screen is no different from the first.
TEST(MenuLevelMenu, AFiveHundredEntryLevelListsEveryEntry) {
  MenuTrees t;
  // The channel is added before roots() is called. The slides are numbered from 1, so the entry at
  // index 0 is "big-s1" and the one at index 499 is "big-s500".
  testing::addProgram(t.g1->add("ch-big", PlaylistLevel::channel), "big", 500);
  ListingControl control(t.roots());
  MenuSettings menu(t.node("big"), control, nullptr);
  EXPECT_EQ(menu.headline, "big name");
  // An assertion rather than an expectation, because items[499] is read after the loop and must
  // exist.
  ASSERT_EQ(menu.items.size(), 500u);
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    EXPECT_EQ(menu.items[i]->id(), "big-s" + std::to_string(i + 1));
    EXPECT_EQ(menu.items[i]->name(), "big slide " + std::to_string(i + 1));
  }
  EXPECT_DOUBLE_EQ(menu.items[499]->aspectRatio(), kDefaultMenuAspectRatio);  // no preview
}

// Each row configures a fresh content element and builds its menu from slide p1-s1. With no data
// source the menu starts at the root above that slide and lists its slides, hence the headline "g1
// root" in the rows that only change the look.
TEST(MenuComponentMenu, ConfigurationTable) {
  MenuTrees t;
  ListingControl control(t.roots());
  // An empty channel or program id leaves that field unset instead of setting it to an empty id,
  // so a row can name one without the other.
  auto source = [](std::optional<std::string> datatype, std::string channel, std::string program) {
    DataSourceType s;
    s.datatype = std::move(datatype);
    if (!channel.empty()) s.channel = ChannelType{channel};
    if (!program.empty()) s.program = ProgramType{program};
    return s;
  };
  const Ids allSlides{"p1-s1", "p1-s2", "p1-s3", "p3-s1", "p4-s1", "p4-s2"};
  // A program id decides over a channel id: "ch2" with "p1" gives the slides of p1, although p1
  // belongs to ch1. An unknown program gives an empty headline and no entries instead of falling
  // back to the root. Scroll directions are compared with their case, so "Horizontal" leaves both
  // axes.
  const std::vector<ComponentRow> rows{
      {"nothing set", [](DataType&) {}, "g1 root", allSlides},
      {"horizontal", [](DataType& d) { d.setScrolling(std::string("horizontal")); }, "g1 root", allSlides,
       MenuAxes::horizontal},
      {"vertical", [](DataType& d) { d.setScrolling(std::string("vertical")); }, "g1 root", allSlides,
       MenuAxes::vertical},
      {"other case", [](DataType& d) { d.setScrolling(std::string("Horizontal")); }, "g1 root", allSlides},
      {"multirow", [](DataType& d) { d.setDisplaytype(std::string("multirow")); }, "g1 root", allSlides, MenuAxes::both,
       0.07},
      {"multirow 0.2",
       [](DataType& d) {
         d.setDisplaytype(std::string("multirow"));
         // The given height replaces the 0.07 that a multirow grid has by default.
         d.setRowheight(0.2);
       },
       "g1 root", allSlides, MenuAxes::both, 0.2},
      {"rowheight without multirow",
       [](DataType& d) {
         d.setDisplaytype(std::string("single"));
         // The height counts only together with "multirow"; here the row stays at 1.0.
         d.setRowheight(0.2);
       },
       "g1 root", allSlides},
      {"channels", [&](DataType& d) { d.setDatasource(source("channels", "", "")); }, "g1 root", {"ch1", "ch2", "ch3"}},
      {"programs of a channel",
       [&](DataType& d) { d.setDatasource(source("programs", "ch1", "")); },
       "ch1 name",
       {"p1", "p2"}},
      {"slides of a program",
       [&](DataType& d) { d.setDatasource(source("slides", "ch2", "p1")); },
       "p1 name",
       {"p1-s1", "p1-s2", "p1-s3"}},
      {"unknown program", [&](DataType& d) { d.setDatasource(source(std::nullopt, "", "nope")); }, "", {}},
      {"program without leading timeline",
       [&](DataType& d) { d.setDatasource(source("slides", "", "p2")); },
       "p2 name",
       {}},
  };
  const PlayNode* slide = &t.node("p1-s1");
  for (const ComponentRow& row : rows) {
    SCOPED_TRACE(row.name);
    ContentType content;
    // `configure` writes through this pointer, so the data has to exist before the row runs.
    content.data = std::make_shared<DataType>();
    row.configure(*content.data);
    MenuSettings menu(content, slide, control, nullptr);
    EXPECT_EQ(menu.headline, row.headline);
    EXPECT_EQ(ids(menu.items), row.items);
    EXPECT_EQ(menu.scrollDirection, row.axes);
    EXPECT_DOUBLE_EQ(menu.rowHeight, row.rowHeight);
    EXPECT_EQ(menu.backgroundtype, "");
    // What the data leaves unset is shown: icon label, headline and icons are all visible unless
    // the content turns them off.
    EXPECT_TRUE(menu.iconLabelVisible && menu.headlineVisible && menu.iconVisible);
    EXPECT_FALSE(menu.remote.has_value());
  }

  ContentType hidden;
  hidden.data = std::make_shared<DataType>();
  hidden.data->iconlabel = IconlabelType{false};
  hidden.data->headline = HeadlineType{false};
  // An icon element with nothing set in it hides the icons, whereas content without an icon
  // element, as in the rows above, shows them.
  hidden.data->setIcon(IconType{});
  MenuSettings quiet(hidden, slide, control, nullptr);
  EXPECT_FALSE(quiet.iconLabelVisible || quiet.headlineVisible || quiet.iconVisible);

  // Another player's menu waits for that player; it lists nothing of this one.
  ContentType remote;
  remote.data = std::make_shared<DataType>();
  DataSourceType r;
  r.type = DataSourceType::SourceType::remote;
  r.remote = DataSourceType::RemoteType{"10.0.0.9", "main"};
  remote.data->setDatasource(r);
  MenuSettings far(remote, slide, control, nullptr);
  EXPECT_TRUE(far.items.empty());
  // Stops the test here if no remote was made, as the next line dereferences it.
  ASSERT_TRUE(far.remote.has_value());
  EXPECT_EQ(far.remote->host, "10.0.0.9");

  // A component whose slide hangs in no loaded playlist lists nothing of its own tree.
  MenuTrees other;
  ContentType plain;
  plain.data = std::make_shared<DataType>();
  plain.data->setDatasource(source("slides", "", "p1"));
  MenuSettings stray(plain, &other.node("p1-s1"), control, nullptr);
  EXPECT_TRUE(stray.items.empty());
  EXPECT_TRUE(MenuSettings(plain, nullptr, control, nullptr).items.empty());
}

// The trees sit on the heap so that they can be destroyed in the middle of the test while the
// entries live on.
TEST(MenuItems, LocalItemAnswersFromItsElementWhileItLives) {
  auto t = std::make_unique<MenuTrees>();
  t->node("p1-s1").setComment("first").setCalculated("12.5").setPreview("/pictures/p1-s1.png");
  t->node("p1-s2").setPreview("/pictures/tall.png");
  t->node("p1-s3").setPreview("/pictures/broken.png");
  // A reader that returns nullopt has found no usable size, and the entry then falls back to the
  // default ratio of 16/9.
  const std::map<std::string, std::optional<double>> sizes{
      {"/pictures/p1-s1.png", 16.0 / 9.0}, {"/pictures/tall.png", 9.0 / 16.0}, {"/pictures/broken.png", std::nullopt}};
  // at() throws for a path that is not in the table, so the test also fails if an entry asks for a
  // picture other than its own preview.
  PictureAspectReader reader = [&](const std::filesystem::path& p) { return sizes.at(p.string()); };
  ListingControl control(t->roots());
  MenuSettings menu(t->node("p1"), control, reader);
  ASSERT_EQ(menu.items.size(), 3U);
  const MenuItem& first = *menu.items[0];
  EXPECT_EQ(first.name(), "p1 slide 1");
  EXPECT_EQ(first.id(), "p1-s1");
  EXPECT_EQ(first.comment(), "first");
  EXPECT_EQ(first.duration(), "12.5");
  EXPECT_EQ(first.iconURL(), std::optional<std::string>("/pictures/p1-s1.png"));
  EXPECT_DOUBLE_EQ(first.aspectRatio(), 16.0 / 9.0);
  EXPECT_DOUBLE_EQ(menu.items[1]->aspectRatio(), 9.0 / 16.0);
  EXPECT_DOUBLE_EQ(menu.items[2]->aspectRatio(), kDefaultMenuAspectRatio);

  // The playlist is replaced: the entries keep nothing of it alive.
  auto items = menu.items;
  // Both holders have to go, the controller's roots and then the trees; while either one is left,
  // the elements could still be alive and the checks below would prove nothing.
  control = ListingControl({});
  t.reset();
  for (const auto& item : items) {
    EXPECT_EQ(item->element(), nullptr);
    EXPECT_EQ(item->name(), "");
    EXPECT_EQ(item->id(), "");
    EXPECT_EQ(item->comment(), "");
    EXPECT_EQ(item->duration(), "");
    EXPECT_EQ(item->iconURL(), std::nullopt);
    // This is 16/9 as a double. The second entry answered 9/16 before, so the ratio is not carried
    // over once the element is gone.
    EXPECT_DOUBLE_EQ(item->aspectRatio(), 1.7777777777777777);
  }
}

// Translations count from the press and are rounded up, then the last rounded value is subtracted.
// 10.2 becomes 11 and -3.7 becomes -3; the next step, 15.0 and -3.1, becomes 15 and -3, so it
// posts 15 - 11 = 4 and 0. Subtracting the raw values first would give 4.8 and post 5.
TEST(MenuScrollDrag, RoundsUpAndScrollsByTheIncrement) {
  struct Step {
    double tx, ty;
    ScrollDelta posted;
  };
  ScrollState state;
  const std::vector<Step> drag{
      {10.2, -3.7, {11, -3}},  // the first step posts the whole rounded translation
      {15.0, -3.1, {4, 0}},
      {15.0, -3.1, {0, 0}},    // no movement still posts (0, 0)
      {12.0, -8.0, {-3, -5}},  // back towards the start: negative deltas
  };
  for (const Step& s : drag) EXPECT_EQ(scrollGesture(state, s.tx, s.ty, ScrollLog::channelMenu), s.posted);
  // The state holds the last rounded translation, not the sum of what was posted.
  EXPECT_DOUBLE_EQ(state.x, 12);
  EXPECT_DOUBLE_EQ(state.y, -8);
  endScrollGesture(state);
  // Ending the gesture clears the state, so a new drag starts from zero: 5.5 posts 6, where the
  // old 12 would have made it -6.
  EXPECT_EQ(scrollGesture(state, 5.5, 0.0, ScrollLog::channelOverview), (ScrollDelta{6, 0}));
  // The grid's own drag scrolls nothing at the place it was pressed.
  EXPECT_FALSE(gridDragScrolls(100, 40, 100, 40));
  EXPECT_TRUE(gridDragScrolls(100, 40, 101, 40));
}

// A press becomes a drag 10 points from where it went down, whichever way it moved.
TEST(MenuScrollDrag, TenPointsInAnyDirectionStartADrag) {
  // The straight-line distance counts, not the larger axis: 7 and 7 make about 9.9 and stay a
  // press, 8 and 8 make about 11.3 and start a drag. Exactly 10, as with -6 and 8, is already a
  // drag.
  struct Case {
    double tx, ty;
    bool drag;
  };
  for (const Case& c : {Case{0, 0, false}, Case{9.9, 0, false}, Case{0, -9.9, false}, Case{7, 7, false},
                        Case{10, 0, true}, Case{0, -10, true}, Case{8, 8, true}, Case{-6, 8, true}}) {
    EXPECT_EQ(startsScrollDrag(c.tx, c.ty), c.drag) << c.tx << ", " << c.ty;
  }
}

// The drag lines of the menu bar, the list view and the dynamic component's thumbnail strip, each
// in its own words and at its own level (verbose is spdlog's trace).
TEST(MenuScrollDrag, TheBarTheListAndTheStripLogTheirDragSteps) {
  // `created` is the line of a drag's first step with the whole rounded translation, `corrected`
  // the line of a later step with the increment alone. Each starts with the level it must be
  // logged at.
  struct Case {
    ScrollLog log;
    const char* created;
    const char* corrected;
  };
  for (const Case& c :
       {Case{ScrollLog::menuBar, "debug mouse dragged, creating scroll scrollX: 11.000000, scrollY: -3.000000",
             "trace mouse dragged, corrected scrollX: 4.000000, corrected scrollY: 0.000000"},
        Case{ScrollLog::listView, "debug mouse dragged creating scroll, scrollX: 11.000000, scrollY: -3.000000",
             "trace mouse dragged, corrected scrollX: 4.000000, corrected scrollY: 0.000000"},
        Case{ScrollLog::thumbnailStrip, "debug mouse dragged, scrollX: 11.000000, scrollY: -3.000000",
             "debug mouse dragged, corrected scrollX: 4.000000, corrected scrollY: 0.000000"}}) {
    // Log and state are new for each case, so the first call counts as the start of a drag and the
    // counts hold nothing from the case before. A count of 1 also shows that the second step does
    // not log the first line again.
    testing::LogLines log;
    ScrollState state;
    scrollGesture(state, 10.2, -3.7, c.log);
    scrollGesture(state, 15.0, -3.1, c.log);
    EXPECT_EQ(log.count(c.created), 1) << log.text();
    EXPECT_EQ(log.count(c.corrected), 1) << log.text();
  }
}

// The result is 50 when the second argument stands later in the list than the third, and -50
// otherwise, equal places included. From c at index 2 to b at index 1 gives 50. A node that is not
// listed counts as index 0, so in an empty list both are 0 and the result is -50.
TEST(MenuChannelSwitch, DirectionFollowsTheChannelOrder) {
  MenuTrees t;
  const PlayNode* a = &t.node("ch1");
  const PlayNode* b = &t.node("ch2");
  const PlayNode* c = &t.node("ch3");
  const PlayNode* stray = &t.node("p1");
  const std::vector<const PlayNode*> items{a, b, c};
  EXPECT_EQ(channelSwitchOffset(items, c, b), 50);
  EXPECT_EQ(channelSwitchOffset(items, a, b), -50);
  EXPECT_EQ(channelSwitchOffset(items, b, b), -50);
  EXPECT_EQ(channelSwitchOffset(items, stray, b), -50);  // not listed: the first place
  EXPECT_EQ(channelSwitchOffset(items, c, stray), 50);
  EXPECT_EQ(channelSwitchOffset({}, c, b), -50);
}

// A controller whose template data fills "{{ip}}" and which writes down the remote plays.
class RemoteControl final : public MenuControl {
 public:
  const Roots& playlists() const override { return roots_; }
  const PlayNode* currentProgram() const override { return nullptr; }
  const PlayNode* mainSlide() const override { return nullptr; }
  const PlayNode* menuLevel() const override { return nullptr; }
  void setMenuLevel(const PlayNode*) override {}
  void playSound(const std::string& sound) override { sounds.push_back(sound); }
  // Counted rather than timed, so a test can tell that a tap restarted the timeout exactly once.
  void startTouchTimeoutTimer() override { ++touches; }
  bool playFromMenu(const PlayNode&) override { return false; }
  void addToManualPlayHistory(const PlayNode*) override {}
  std::string renderedTemplate(const std::string& text) const override {
    if (text == "{{ip}}") return "10.0.0.7";
    return text;  // a template that does not render stays as it is
  }
  // Host and id are joined by a space, so one string comparison checks both.
  void sendRemotePlay(const std::string& host, const std::string& id) override { plays.push_back(host + " " + id); }
  std::vector<std::string> sounds, plays;
  int touches = 0;

 private:
  // Stays empty, so whatever a menu lists under this controller must have come from an answer.
  Roots roots_;
};

// Without a host the source still says remote but has no remote part, which is a different case
// from an empty host. The target is "news" throughout.
ContentType remoteContent(const std::optional<std::string>& host, const char* datatype = "programs") {
  ContentType content;
  content.data = std::make_shared<DataType>();
  DataSourceType source;
  source.type = DataSourceType::SourceType::remote;
  source.datatype = std::string(datatype);
  if (host) source.remote = DataSourceType::RemoteType{*host, "news"};
  content.data->setDatasource(source);
  return content;
}

TEST(RemoteMenu, TheHostIsRenderedOnceAndMustBeAHostAlone) {
  struct Row {
    std::optional<std::string> host;
    std::optional<std::string> asked;
  } rows[] = {
      {"10.0.0.9", "10.0.0.9"},     {"{{ip}}", "10.0.0.7"},
      {"[fd00::2]", "fd00::2"},     {"evil.example/x?", std::nullopt},
      {"a@b", std::nullopt},        {"[::1]:9", std::nullopt},
      {"", std::nullopt},           {"{{#broken", std::nullopt},
      {std::nullopt, std::nullopt},  // no remote: nothing is asked
  };
  for (const Row& row : rows) {
    RemoteControl control;
    MenuSettings menu(remoteContent(row.host), nullptr, control, nullptr);
    EXPECT_TRUE(menu.items.empty());
    EXPECT_EQ(menu.headline, "");
    EXPECT_EQ(menu.remote.has_value(), row.asked.has_value()) << row.host.value_or("(none)");
    // Keeps the lines below from dereferencing an unset remote when the expectation above has
    // failed, so the remaining rows still run.
    if (!row.asked || !menu.remote) continue;
    EXPECT_EQ(menu.remote->host, *row.asked);
    EXPECT_EQ(menu.remote->target, "news");
    EXPECT_EQ(menu.remote->level, PlaylistLevel::program);
  }
  RemoteControl control;
  EXPECT_EQ(MenuSettings(remoteContent("h", "channels"), nullptr, control, nullptr).remote->level,
            PlaylistLevel::channel);
  EXPECT_EQ(MenuSettings(remoteContent("h", "slides"), nullptr, control, nullptr).remote->level, PlaylistLevel::slide);
}

TEST(RemoteMenu, TheAnswerFillsTheMenuWithItsOwnHostAndATapPlaysThere) {
  RemoteControl control;
  MenuSettings menu(remoteContent("10.0.0.9"), nullptr, control, nullptr);
  // The entry names a host of its own, "elsewhere.example", which must not be used: its icon
  // address below is built from the host that was asked.
  RemoteMenuItem morning{"", "00:00:10", "Morning", "m&1", "elsewhere.example", 0.5625};
  RemoteMenuItem evening{"late", "00:00:20", "Evening", "e1", std::nullopt, 1.5};
  // An empty headline, as before: the entries are there all the same.
  menu.takeAnswer(MenuInformation{"", {morning, evening}});
  EXPECT_EQ(menu.headline, "");
  ASSERT_EQ(ids(menu.items), (Ids{"m&1", "e1"}));
  // The id is percent-encoded in the address, since a bare "&" would end the id parameter after
  // "m". The play request further down carries the id as it came, "m&1".
  EXPECT_EQ(menu.items[0]->iconURL(), "http://10.0.0.9:8005/getIcon?id=m%261");
  EXPECT_EQ(menu.items[1]->iconURL(), "http://10.0.0.9:8005/getIcon?id=e1");
  EXPECT_DOUBLE_EQ(menu.items[0]->aspectRatio(), 0.5625);
  EXPECT_EQ(menu.items[1]->comment(), "late");
  menu.tapAction(*menu.items[0]);
  EXPECT_EQ(control.plays, (std::vector<std::string>{"10.0.0.9 m&1"}));
  EXPECT_EQ(control.sounds, (std::vector<std::string>{"menu"}));
  EXPECT_EQ(control.touches, 1);

  // Without a good host a tap sounds and restarts the timeout, and asks no one.
  RemoteControl quiet;
  MenuSettings broken(remoteContent("a@b"), nullptr, quiet, nullptr);
  // An answer given to a menu without a remote adds no entries, even though it holds one.
  broken.takeAnswer(MenuInformation{"H", {morning}});
  EXPECT_TRUE(broken.items.empty());
  // The menu lists nothing to tap, so the entry is made by hand; the tap action has to be callable
  // all the same.
  broken.tapAction(PeerMenuItem(morning));
  EXPECT_TRUE(quiet.plays.empty());
  EXPECT_EQ(quiet.touches, 1);
}

}  // namespace
}  // namespace oblanto
