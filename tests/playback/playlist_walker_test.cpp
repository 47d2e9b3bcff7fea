/*
 * Checks the model that decides what plays next, mostly on the tree from sampleGroup(). The walker
 * resolves a node to a starting point, then steps forward or back within a scope, and peekNext
 * must foretell that step without altering the walker. A random timeline gets its order when it is
 * entered or wraps, so those tests call firstChild before they read order. The last tests cover
 * the merging of template data and the resolving of effects, which need no tree.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixture_trees.h"
#include "playback/model/effects_item.h"
#include "playback/model/playlist_walker.h"
#include "playback/model/template_data.h"

namespace oblanto {
namespace {

using testing::sampleGroup;
using testing::TreeNode;

const TimePoint kNow{};

// Maps a null node to "-", so a table row can expect that nothing was chosen.
std::string id(const PlayNode* node) { return node != nullptr ? node->id() : "-"; }

TEST(PlayNode, SiblingTimelineAndSearches) {
  auto root = sampleGroup();
  const PlayNode* p1 = root->findGroup("p1");
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(id(p1->sibling(Timeline::main)), "p1-main");
  EXPECT_EQ(id(p1->sibling(Timeline::background)), "p1-bg");
  EXPECT_EQ(id(p1->sibling(Timeline::foreground)), "p1-fg");
  const PlayNode* p2 = root->findGroup("p2");
  // A timeline the program lacks gives null rather than another layer's timeline.
  EXPECT_EQ(p2->sibling(Timeline::background), nullptr);  // leading timeline is the first
  EXPECT_EQ(timelineOf(*root->findGroup("p1-fg-s2")), Timeline::foreground);
  EXPECT_EQ(timelineOf(*root->findGroup("p2-main-s1")), Timeline::main);
  EXPECT_FALSE(timelineOf(*root->findGroup("p1")));
  // The search includes the node it starts from, not just its descendants.
  EXPECT_EQ(root->findGroup("group"), root.get());
  EXPECT_EQ(root->findGroupByName("p3-main-s2"), root->findGroup("p3-main-s2"));
  EXPECT_EQ(root->findGroup("nope"), nullptr);
}

// A group, channel or program resolves to a program with no layer or slide set. A timeline adds
// its layer and first slide, while a slide stands for itself.
TEST(PlaylistWalker, ResolvesByLevel) {
  auto root = sampleGroup();
  PlaylistWalker walker;
  struct Row {
    const char* node;
    const char* program;
    std::optional<Timeline> layer;
    const char* slide;
  };
  const Row rows[] = {
      {"group", "p1", std::nullopt, "-"},
      {"ch2", "p3", std::nullopt, "-"},
      {"p2", "p2", std::nullopt, "-"},
      {"p1-fg", "p1", Timeline::foreground, "p1-fg-s1"},
      {"p1-main-s3", "p1", Timeline::main, "p1-main-s3"},
  };
  for (const auto& row : rows) {
    auto start = walker.resolve(*root->findGroup(row.node), kNow);
    ASSERT_TRUE(start) << row.node;
    EXPECT_EQ(id(start->program), row.program) << row.node;
    EXPECT_EQ(start->layer, row.layer) << row.node;
    EXPECT_EQ(id(start->slide), row.slide) << row.node;
  }
  TreeNode content("c", PlaylistLevel::content);
  EXPECT_FALSE(walker.resolve(content, kNow));
  // Without a parent timeline the slide's layer cannot be told, so resolving fails and the reason
  // goes to the optional error text.
  TreeNode orphan("s", PlaylistLevel::slide);
  std::string error;
  EXPECT_FALSE(walker.resolve(orphan, kNow, &error));
  EXPECT_EQ(error, "slide has no timeline");
}

// A step stays in the timeline while it can, then climbs as far as the scope allows. At the end of
// the scope it wraps, or gives nothing when stopAtEnd is set.
TEST(PlaylistWalker, NextClimbsToTheScope) {
  auto root = sampleGroup();
  PlaylistWalker walker;
  // Writes a step as "slide/program". Within a timeline the program is "-"; on a change of program
  // the slide is "-", because next leaves the choice of the first slide to whoever starts that
  // program.
  auto step = [&](const char* slide, Timeline layer, PlaylistLevel scope, bool stopAtEnd) {
    auto s = walker.next(*root->findGroup(slide), layer, scope, stopAtEnd, kNow);
    if (!s) return std::string("none");
    return id(s->slide) + "/" + id(s->program) + (s->mainLoop ? "/loop" : "");
  };
  using L = PlaylistLevel;
  EXPECT_EQ(step("p1-main-s1", Timeline::main, L::program, false), "p1-main-s2/-");
  // The wrap of the main timeline is marked as a loop. The foreground wrap further down carries no
  // such mark.
  EXPECT_EQ(step("p1-main-s3", Timeline::main, L::program, false), "p1-main-s1/-/loop");
  EXPECT_EQ(step("p1-main-s3", Timeline::main, L::slide, false), "p1-main-s1/-/loop");
  EXPECT_EQ(step("p1-main-s3", Timeline::main, L::program, true), "none");
  EXPECT_EQ(step("p1-main-s3", Timeline::main, L::channel, false), "-/p2");
  EXPECT_EQ(step("p2-main-s2", Timeline::main, L::channel, false), "-/p1");  // wraps in the channel
  EXPECT_EQ(step("p2-main-s2", Timeline::main, L::channel, true), "none");
  // The same slide as two lines above, but the wider scope leaves the channel for p3 instead of
  // returning to p1.
  EXPECT_EQ(step("p2-main-s2", Timeline::main, L::root, false), "-/p3");  // next channel
  EXPECT_EQ(step("p3-main-s2", Timeline::main, L::root, false), "-/p1");  // wraps at the root
  EXPECT_EQ(step("p3-main-s2", Timeline::main, L::root, true), "none");
  EXPECT_EQ(step("p1-fg-s2", Timeline::foreground, L::root, false), "p1-fg-s1/-");  // side layers wrap
  EXPECT_EQ(step("p1-fg-s2", Timeline::foreground, L::root, true), "none");
}

// Unlike next, a step back into another program names the slide as well, since it must land on
// that program's last slide: from p2-main-s1 it gives p1-main-s3 together with p1.
TEST(PlaylistWalker, PreviousMirrorsNext) {
  auto root = sampleGroup();
  PlaylistWalker walker;
  auto step = [&](const char* slide, PlaylistLevel scope, bool stopAtEnd) {
    auto s = walker.previous(*root->findGroup(slide), scope, stopAtEnd, kNow);
    if (!s) return std::string("none");
    return id(s->slide) + "/" + id(s->program);
  };
  using L = PlaylistLevel;
  EXPECT_EQ(step("p1-main-s2", L::slide, false), "p1-main-s1/-");
  EXPECT_EQ(step("p1-main-s1", L::slide, false), "p1-main-s3/-");
  EXPECT_EQ(step("p1-main-s1", L::slide, true), "none");
  // stopAtEnd forbids the wrap, not the move to an earlier program within the scope. From p1, the
  // channel's first program, the same call gives nothing.
  EXPECT_EQ(step("p2-main-s1", L::channel, true), "p1-main-s3/p1");
  EXPECT_EQ(step("p1-main-s1", L::channel, true), "none");
  EXPECT_EQ(step("p1-main-s1", L::channel, false), "p2-main-s2/p2");
  EXPECT_EQ(step("p3-main-s1", L::root, true), "p2-main-s2/p2");
  EXPECT_EQ(step("p1-main-s1", L::root, false), "p3-main-s2/p3");
}

// Two different reasons to pass over a slide: s2 is valid before noon and not at noon itself,
// while s1 is never started by the walk at either time.
TEST(PlaylistWalker, SkipsInvalidAndNostartSlides) {
  auto root = sampleGroup();
  // findGroup hands out const nodes; the casts reach the setters of the test tree.
  auto& timeline = const_cast<TreeNode&>(static_cast<const TreeNode&>(*root->findGroup("p1-main")));
  const TimePoint noon = TimePoint{} + std::chrono::hours(12);
  auto& s2 = const_cast<TreeNode&>(static_cast<const TreeNode&>(*root->findGroup("p1-main-s2")));
  s2.setValidity([noon](TimePoint t) { return t < noon; });
  auto& s1 = const_cast<TreeNode&>(static_cast<const TreeNode&>(*root->findGroup("p1-main-s1")));
  s1.setMode(PlaybackType::nostart);
  PlaylistWalker walker;
  EXPECT_EQ(id(walker.firstChild(timeline, noon)), "p1-main-s3");
  // Stepping from s1 works although s1 is barred from being started: its place in the timeline
  // still counts. At noon s2 is skipped for s3, at kNow it is taken.
  auto step = walker.next(s1, Timeline::main, PlaylistLevel::program, false, noon);
  ASSERT_TRUE(step);
  EXPECT_EQ(id(step->slide), "p1-main-s3");
  step = walker.next(s1, Timeline::main, PlaylistLevel::program, false, kNow);
  EXPECT_EQ(id(step->slide), "p1-main-s2");
  // A slide that is not playable is still playable directly.
  EXPECT_TRUE(walker.resolve(s1, noon));
}

TEST(PlaylistWalker, RandomOrderIsDrawnAtEachStartAndTheTreeStays) {
  auto root = sampleGroup();
  auto& timeline = const_cast<TreeNode&>(static_cast<const TreeNode&>(*root->findGroup("p1-main")));
  timeline.setRandom();
  std::size_t calls = 0;
  // Always pick the first position: the Fisher-Yates shuffle rotates the order predictably.
  PlaylistWalker walker([&](std::size_t) { ++calls; return std::size_t{0}; });
  // Entering the timeline draws the order, so this call has to come before order() is read.
  const PlayNode* first = walker.firstChild(timeline, kNow);
  auto order = walker.order(timeline);
  EXPECT_EQ(first, order.front());
  // With each draw 0, swapping down from the last place turns s1, s2, s3 into s3, s2, s1 and then
  // into s2, s3, s1.
  EXPECT_EQ(id(order[0]), "p1-main-s2");
  EXPECT_EQ(id(order[1]), "p1-main-s3");
  EXPECT_EQ(id(order[2]), "p1-main-s1");
  EXPECT_EQ(id(timeline.child(0)), "p1-main-s1");  // the tree keeps its order
  const std::size_t before = calls;
  // order[2] is last in the drawn order though first in the tree, so this step wraps.
  auto wrap = walker.next(*order[2], Timeline::main, PlaylistLevel::program, false, kNow);
  ASSERT_TRUE(wrap);
  EXPECT_GT(calls, before);  // wrapping draws a new order
}

// The slide prepared ahead of a change is the one the change shows, and looking ahead changes
// nothing: not the walk, not a random order, not the random source.
TEST(PlaylistWalker, PeekNextAgreesWithNextAndChangesNothing) {
  auto root = sampleGroup();
  PlaylistWalker walker;
  using L = PlaylistLevel;
  struct Row {
    const char* slide;
    Timeline layer;
    L scope;
    const char* peeked;
  };
  const Row rows[] = {
      {"p1-main-s1", Timeline::main, L::program, "p1-main-s2"},
      {"p1-main-s3", Timeline::main, L::program, "p1-main-s1"},      // the main loop wraps
      {"p1-main-s3", Timeline::main, L::channel, "p2-main-s1"},      // the next program's first slide
      {"p3-main-s2", Timeline::main, L::root, "p1-main-s1"},         // wraps at the root
      {"p1-fg-s2", Timeline::foreground, L::root, "p1-fg-s1"},       // side layers wrap in place
      {"p2-main-s2", Timeline::main, L::channel, "p1-main-s1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slide);
    const PlayNode& from = *root->findGroup(row.slide);
    // Peeked before next is called on the same walker, so the expected slide cannot come from a
    // step already taken.
    EXPECT_EQ(id(walker.peekNext(from, row.layer, row.scope, kNow)), row.peeked);
    auto step = walker.next(from, row.layer, row.scope, false, kNow);
    ASSERT_TRUE(step);
    const PlayNode* shown = step->slide;
    // When next names just a program, the slide to be shown is the first playable one of its main
    // timeline, which peekNext has to find by itself.
    if (step->program != nullptr) shown = walker.firstChild(*step->program->sibling(Timeline::main), kNow);
    EXPECT_EQ(id(shown), row.peeked);
  }

  // A random timeline: within its order the next slide is known; its wrap draws a new order, so
  // nothing is known ahead, and looking draws nothing.
  auto& timeline = const_cast<TreeNode&>(static_cast<const TreeNode&>(*root->findGroup("p1-main")));
  timeline.setRandom();
  std::size_t calls = 0;
  PlaylistWalker shuffled([&](std::size_t) { ++calls; return std::size_t{0}; });
  shuffled.firstChild(timeline, kNow);
  const auto order = shuffled.order(timeline);
  // Counted after the first draw, so the later comparison shows that neither peek used the random
  // source.
  const std::size_t drawn = calls;
  EXPECT_EQ(shuffled.peekNext(*order[0], Timeline::main, L::program, kNow), order[1]);
  EXPECT_EQ(shuffled.peekNext(*order[2], Timeline::main, L::program, kNow), nullptr);
  EXPECT_EQ(calls, drawn);
  EXPECT_EQ(shuffled.order(timeline), order);
  // A slide scope wraps in its own timeline.
  EXPECT_EQ(walker.peekNext(*root->findGroup("p3-main-s2"), Timeline::main, L::slide, kNow),
            root->findGroup("p3-main-s1"));
}

// Objects merge key by key, so a.b survives while c changes from 2 to 3, but an array is replaced
// whole. Empty parts of a path are dropped, and "a..b." means a, then b.
TEST(TemplateData, MergeRulesAndPaths) {
  nlohmann::json base = {{"a", {{"b", 1}, {"c", 2}}}, {"list", {1, 2}}};
  deepMerge(base, {{"a", {{"c", 3}, {"d", 4}}}, {"list", {9}}});
  EXPECT_EQ(base, nlohmann::json({{"a", {{"b", 1}, {"c", 3}, {"d", 4}}}, {"list", {9}}}));
  EXPECT_EQ(statePath("a..b."), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(statePath("...").empty());
  // Starts as null; merging at a path creates the objects on the way down.
  nlohmann::json state;
  mergeAtPath(state, statePath("feed.item.title"), "Hello");
  mergeAtPath(state, statePath("feed.item"), {{"author", "me"}});
  // A bare number at the empty path would replace the entire state, so it is ignored.
  mergeAtPath(state, {}, 5);
  EXPECT_EQ(state, nlohmann::json({{"feed", {{"item", {{"title", "Hello"}, {"author", "me"}}}}}}));

  const auto data = buildTemplateData(
      "ABC123456789", {{"k", 1}, {"serial", "x"}}, {{"k", 2}},
      {{"advertising", {{"viooh", {{"market", "de"}}}, {"demoapp", {{"username", "u"}, {"password", "secret"}}}}}},
      {{"flingo", 3}});
  // Taken from the last six characters of the real serial number, even though player data replaces
  // "serial" itself with "x".
  EXPECT_EQ(data["serial_short"], "456789");
  EXPECT_EQ(data["serial"], "x");  // player data may override
  EXPECT_EQ(data["k"], 2);
  EXPECT_EQ(data["advertising"]["viooh"]["market"], "de");
  // An app's password goes only to its own server, never into a template.
  EXPECT_EQ(data["advertising"]["demoapp"]["username"], "u");
  EXPECT_FALSE(data["advertising"]["demoapp"].contains("password"));
  EXPECT_EQ(data["flingo"], 3);
  // A serial number shorter than six characters is kept as it is.
  EXPECT_EQ(serialShort("12345"), "12345");
}

// The list holds two "color" entries, of which the second sets the values, and an entry of type
// "sparkle" that must not disturb the others.
TEST(EffectsItem, LaterEntriesOverrideAndDefaultsApply) {
  std::vector<EffectType> effects{
      EffectType("color"), EffectType("color"),  EffectType("crop"),
      EffectType("alphablending"), EffectType("mirror"), EffectType("sparkle"),
      EffectType("hero")};
  effects[1].color = "ff0000";
  effects[1].opacity = 0.5F;
  effects[2].x = 10;
  effects[3].value = "0.25";
  effects[4].y_bool = true;
  // The 320 and 240 are the sizes that an effect falls back on when its entry gives none.
  const EffectsItem item = EffectsItem::resolve(effects, 320, 240);
  ASSERT_TRUE(item.background);
  EXPECT_EQ(item.background->color, "ff0000");
  EXPECT_DOUBLE_EQ(item.background->opacity, 0.5);
  ASSERT_TRUE(item.cropEffect);
  // The entry sets x to 10 and nothing else, so the sizes come from the arguments and the last
  // offset stays 0.
  EXPECT_EQ(*item.cropEffect, (CropEffect{320, 240, 320, 240, 10, 0}));
  EXPECT_FLOAT_EQ(item.alphablending.value(), 0.25F);
  EXPECT_EQ(item.mirror, (EffectsItem::Mirror{false, true}));
  EXPECT_TRUE(item.hero);
  EXPECT_FALSE(item.border);

  // Without a value the entry still counts and means fully opaque, 1.0, rather than no effect.
  std::vector<EffectType> alpha{EffectType("alphablending")};
  EXPECT_FLOAT_EQ(EffectsItem::resolve(alpha, 1, 1).alphablending.value(), 1.0F);
}

}  // namespace
}  // namespace oblanto
