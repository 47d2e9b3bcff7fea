/*
 * Calls buildLoop directly with hand-made jobs and fillers and checks what one loop contains, how
 * its plays are ordered and what is logged. A table of cases covers the share of bookings per
 * loop, overbooking, fillers, image fills and the spreading of categories. Two further tests pin
 * the random numbers: how many draws a build takes from the generator passed in, and that equal
 * seeds give equal loops. Since the generator is shared state that a build advances, each build
 * that is compared needs one of its own.
 */
#include <gtest/gtest.h>

#include <map>

#include "ads/model/loop_builder.h"
#include "ads/model/random.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

AdschedulerElement play(const std::string& id, const std::string& category, double seconds,
                        std::int64_t impressions = 1, const std::string& kind = "order") {
  auto p = std::make_shared<OrderPosition>();
  p->id = id;
  p->categoryId = category;
  p->mediaDuration = seconds;
  p->impressions = impressions;
  p->orderType = kind;
  return AdschedulerElement(p);
}

// Ids that do not play are absent from the map, so a check with at() throws for a missing job
// instead of reading 0.
std::map<std::string, int> playsById(const std::vector<AdschedulerElement>& loop) {
  std::map<std::string, int> count;
  for (const auto& e : loop) ++count[e.position->id];
  return count;
}

// Keeps the loop's order, so comparing with a list also checks which duration comes last.
std::vector<double> durationsOf(const std::vector<AdschedulerElement>& loop, const std::string& id) {
  std::vector<double> out;
  for (const auto& e : loop)
    if (e.position->id == id) out.push_back(e.position->mediaDuration);
  return out;
}

const std::string kUneven =
    "loops for adschedule is unevenly filled, was unable to create loop without two elements of same category next to "
    "each other";

TEST(LoopBuilder, PlaysFillsAndOrder) {
  struct Case {
    const char* name;
    std::vector<AdschedulerElement> jobs;
    std::vector<AdschedulerElement> fillers;
    long loops;
    double length;
    // An ASSERT inside a check returns from the lambda only, so the log lines of the case are
    // still checked after it fails.
    std::function<void(const std::vector<AdschedulerElement>&)> check;
    std::vector<std::string> logs;         // lines written
    std::vector<std::string> silent = {};  // lines not written
  };
  // The two cases on free time fix the limit: exactly 25 percent free is not reported, 37.5
  // percent is. In the second, the filler of 80 s does not fit into the 37.5 s left but still
  // counts as "fillers (1)", so the message counts the fillers offered, not those placed.
  const std::vector<Case> cases = {
      {"ten loops share the bookings, at least one play each",
       {play("a", "1", 1, 100), play("b", "2", 1, 25), play("c", "3", 1, 15), play("d", "4", 1, 0),
        play("e", "5", 1, -3)},
       {},
       10,
       15,
       [](const auto& loop) {
         // Bookings are divided by the ten loops and rounded down: 100 gives 10, 25 gives 2, 15
         // gives 1. Zero and negative bookings are raised to one play, and 10 + 2 + 1 + 1 + 1
         // fills the 15 s.
         const auto n = playsById(loop);
         EXPECT_EQ(n.at("a"), 10);
         EXPECT_EQ(n.at("b"), 2);
         EXPECT_EQ(n.at("c"), 1);
         EXPECT_EQ(n.at("d"), 1);
         EXPECT_EQ(n.at("e"), 1);
         EXPECT_EQ(loop.size(), 15u);  // exactly full: no image fill
       },
       {}},
      {"an overbooked loop holds only the jobs",
       {play("a", "1", 350), play("b", "2", 350)},
       {play("f", "9", 5, 1, "filler")},
       1,
       600,
       [](const auto& loop) {
         // The jobs take 700 s of 600 s. Neither is dropped to make room, and the filler is not
         // added.
         EXPECT_EQ(playsById(loop), (std::map<std::string, int>{{"a", 1}, {"b", 1}}));
       },
       {"loop is overbooked by 100.0 seconds. This may cause unwanted behavior"}},
      {"fillers in rounds while they fit",
       {},
       {play("f20", "x", 20, 1, "filler"), play("f30", "y", 30, 1, "filler")},
       1,
       100,
       [](const auto& loop) {
         // One round takes 20 + 30 = 50 s, so two rounds fill the 100 s exactly.
         EXPECT_EQ(playsById(loop), (std::map<std::string, int>{{"f20", 2}, {"f30", 2}}));
       },
       {}},
      {"what no filler fits is image fill of 5 s and the rest",
       {play("a", "1", 88)},
       {play("f", "x", 13, 1, "filler")},
       1,
       100,
       [](const auto& loop) {
         // The job leaves 12 s, too little for the filler of 13 s, which becomes 5 + 5 + 2.
         EXPECT_EQ(durationsOf(loop, "IMAGEFILL"), (std::vector<double>{5, 5, 2}));
         for (const auto& e : loop)
           if (e.position->id == "IMAGEFILL") {
             EXPECT_EQ(e.position->categoryId, "9999");
           }
       },
       {}},
      {"a quarter of the loop free is no report",
       {play("a", "1", 75)},
       {},
       1,
       100,
       [](const auto&) {},
       {},
       {"percent of loop left empty"}},
      {"more than a quarter free is reported",
       {play("a", "1", 62.5)},
       {play("f", "x", 80, 1, "filler")},
       1,
       100,
       [](const auto&) {},
       {"37.5 percent of loop left empty after adding jobs (1) and fillers (1); consider adding more"}},
      {"one category: each play a slot of its own",
       {play("a", "1", 10, 4), play("b", "1", 10, 6)},
       {},
       1,
       100,
       [](const auto& loop) { EXPECT_EQ(loop.size(), 10u); },
       {kUneven}},
      {"four against two: no wrap, two slots of one play",
       {play("a", "big", 10, 4), play("b", "small", 10, 1), play("c", "other", 10, 1)},
       {},
       1,
       60,
       [](const auto& loop) {
         // The four plays of "big" outnumber the other two, so each of those must stand right
         // behind a "big" one and the loop cannot start with them. Two "big" plays are left
         // without a follower, hence the log line.
         ASSERT_EQ(loop.size(), 6u);
         for (std::size_t i = 0; i < loop.size(); ++i)
           if (loop[i].position->categoryId != "big") {
             ASSERT_GT(i, 0u);
             EXPECT_EQ(loop[i - 1].position->categoryId, "big");
           }
       },
       {kUneven}},
      {"of equal categories the first by name seeds the slots",
       {play("b1", "b", 10, 2), play("a1", "a", 10, 2)},
       {},
       1,
       40,
       [](const auto& loop) {
         // The job of category b is passed first and both have two plays, so the name breaks the
         // tie, not the order of the jobs. The strict alternation leaves nothing to report.
         ASSERT_EQ(loop.size(), 4u);
         EXPECT_EQ(loop[0].position->categoryId, "a");
         EXPECT_EQ(loop[1].position->categoryId, "b");
         EXPECT_EQ(loop[2].position->categoryId, "a");
         EXPECT_EQ(loop[3].position->categoryId, "b");
       },
       {},
       {kUneven}},
      {"image fills that outnumber every category seed the slots",
       {play("a", "1", 5)},
       {},
       1,
       100,
       [](const auto& loop) {
         // The 95 s left over become 19 image fills, which with the one job make 20 elements. The
         // fills are then the largest group and lead the loop.
         ASSERT_EQ(loop.size(), 20u);
         EXPECT_EQ(loop.front().position->id, "IMAGEFILL");
         for (std::size_t i = 1; i < loop.size(); ++i)
           if (loop[i].position->id == "a") {
             EXPECT_EQ(loop[i - 1].position->id, "IMAGEFILL");
           }
       },
       {kUneven, "95.0 percent of loop left empty after adding jobs (1) and fillers (0); consider adding more"}},
  };
  for (const auto& c : cases) {
    testing::LogLines log;
    // A new generator with the same seed for each case keeps its loop independent of the cases
    // before it.
    Random random(1741564800u);
    const auto loop = buildLoop(c.jobs, c.fillers, random, c.loops, c.length, TimePoint{});
    c.check(loop);
    const std::string text = log.text();
    for (const auto& line : c.logs)
      EXPECT_NE(text.find(line), std::string::npos) << c.name << ": " << line << "\n" << text;
    for (const auto& line : c.silent) EXPECT_EQ(text.find(line), std::string::npos) << c.name << ": " << line;
  }
}

// Guards the number of draws: one more or one fewer inside buildLoop would change the loops that a
// given seed produces.
TEST(LoopBuilder, TheDrawsComeInTheirFixedOrder) {
  // Two plays of the job draw first, then one per category, then one per slot.
  Random reference(42);
  const double first = reference.draw();
  const double second = reference.draw();
  Random random(42);
  // Two plays of 10 s fill the 20 s, so neither fillers nor image fills add draws.
  const auto loop = buildLoop({play("a", "1", 10, 2)}, {}, random, 1, 20, TimePoint{});
  ASSERT_EQ(loop.size(), 2u);
  // The plays may be placed in either order, so the two values are compared as smaller and larger.
  EXPECT_EQ(std::min(loop[0].random1, loop[1].random1), std::min(first, second));
  EXPECT_EQ(std::max(loop[0].random1, loop[1].random1), std::max(first, second));
  for (int i = 0; i < 3; ++i) reference.draw();  // the category and the two slots
  // Equal next values show that both generators have advanced equally far, five draws each.
  EXPECT_EQ(random.genrandInt32(), reference.genrandInt32());
}

TEST(LoopBuilder, TheSameInputsGiveTheSameLoop) {
  // With ten loops the jobs take 3 * 10 + 2 * 15 + 12 = 72 s of the 300 s. Fourteen filler rounds
  // of 16 s leave 4 s for an image fill, so the comparison covers all three kinds of element.
  const std::vector<AdschedulerElement> jobs = {play("a", "1", 10, 30), play("b", "2", 15, 20), play("c", "3", 12, 10)};
  const std::vector<AdschedulerElement> fillers = {play("f", "x", 7, 1, "filler"), play("g", "y", 9, 1, "filler")};
  Random one(7), two(7);
  const auto a = buildLoop(jobs, fillers, one, 10, 300, TimePoint{});
  const auto b = buildLoop(jobs, fillers, two, 10, 300, TimePoint{});
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].position->id, b[i].position->id);
    EXPECT_EQ(a[i].random1, b[i].random1);
  }
}

}  // namespace
}  // namespace oblanto
