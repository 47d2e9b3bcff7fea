#pragma once

// The steps of an auto-distributed day, shared by its two builders: the day's orders kept in an
// ordered set (auto_distributed_day.cpp), and kept in a list sorted anew after every step (the
// oracle the set is tested against, auto_distributed_oracle.cpp). `Orders` holds the order
// elements in plan order:
//   std::optional<std::size_t> dueOrder(TimePoint t)
//                                               what pickCandidate picks of the orders whose next
//                                               play lies before the end of their own play from t
//   void advanceTo(TimePoint t, F entered)      (the ordered set) tells `entered` of each order
//                                               whose next play has come by t since the last call
//   std::optional<std::size_t> first()          the first order
//   void overdue(TimePoint t, F visit)          each order whose next play is at or before t
//   void update(std::size_t i, F change)        changes an order
//   void settle()                               the end of a step
//   std::size_t size()
//   static constexpr bool kSortsEveryStep       whether the block of due plays is worked out by
//                                               sorting it anew after every move (the oracle)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "ads/model/day_plan.h"
#include "ads/model/random.h"
#include "ads/model/slot_time.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"

namespace oblanto::auto_distributed {

using std::chrono::milliseconds;

inline constexpr double kBlockSeconds = 14400;     // the look-ahead of a block of due plays
inline constexpr double kSameOrderGap = 3.0;       // filler between two plays of one order
inline constexpr double kLeastBlockFiller = 10.0;  // a block filler this short is left out

// The next permitted play of an element after a moment: its plays spread over its slot by its
// bookings (never closer than its own length, nor than a second), inside its slot, on its weekdays.
std::optional<TimePoint> nextPlay(const AdschedulerElement& e, std::optional<TimePoint> after, const TimeZone& zone);

// Whether an order's next play lies before its own play from t on would end.
bool isDue(const AdschedulerElement& order, TimePoint t);

// Of the due orders (in plan order): news only when no other order is due, the lowest priority,
// the first in plan order, unless a later one plays strictly earlier.
std::size_t pickCandidate(const std::vector<std::size_t>& due, const std::vector<AdschedulerElement>& orders);

// 1 Sunday ... 7 Saturday.
int weekdayOf(TimePoint t, const TimeZone& zone);

inline long long millisecondsOf(TimePoint t) {
  return std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count();
}

struct Block {
  std::size_t size = 0;  // plays due around the running time
  double duration = 0;   // seconds they have
  double used = 0;       // seconds they take
  double filler = 0;     // seconds of filler after each
};

template <class Orders>
class DayBuilder {
 public:
  DayBuilder(std::vector<AdschedulerElement> orders, std::vector<AdschedulerElement> fillers, TimePoint dayStart,
             TimePoint dayEnd, Random& random, const PlanRequest& request)
      : elements_(std::move(orders)),
        orders_(elements_),
        following_(elements_.size()),
        fillers_(std::move(fillers)),
        t_(dayStart),
        end_(dayEnd),
        random_(random),
        request_(request),
        dueJobs_(elements_.size()) {
    // The block sums the durations of the due plays in plan order; a running sum of them is the
    // same number only while no sum rounds: durations in 1/1024 s, all of them below 2^40 s.
    double total = 0;
    exactSums_ = true;
    for (const AdschedulerElement& e : elements_) {
      const double scaled = std::ldexp(e.position->mediaDuration, 10);
      exactSums_ = exactSums_ && std::isfinite(scaled) && scaled == std::floor(scaled);
      total += std::abs(e.position->mediaDuration);
    }
    exactSums_ = exactSums_ && total < std::ldexp(1.0, 40);
  }

  std::vector<AdschedulerElement> build() {
    while (t_ < end_ && !request_.stop.stop_requested()) placeNext();
    return std::move(plan_);
  }

 private:
  // An order's plays after its next one, as far as a block has looked: the first kKeptPlays of
  // them, and past those only the last one worked out, so that orders booked back to back on an
  // overbooked day (thousands of plays moving on by a second each) hold no long lists.
  static constexpr std::size_t kKeptPlays = 32;
  struct FollowingPlays {
    std::optional<TimePoint> after;
    std::vector<std::optional<TimePoint>> plays;
    std::size_t beyond = 0;  // the index of beyondPlay past the kept plays; 0 when none
    std::optional<TimePoint> beyondPlay;
  };
  // A due order in a block: its play-th following play is next.
  struct Job {
    std::size_t order = 0;
    std::size_t play = 0;
    TimePoint next;
    bool ended = false;
  };

  void placeNext() {
    if constexpr (!Orders::kSortsEveryStep) orders_.advanceTo(t_, [this](std::size_t i) { enterDueJob(i); });
    const std::optional<std::size_t> o = orders_.dueOrder(t_);
    if (!o || *elements_[*o].nextScheduledPlay > t_) {
      fillToNextOrder(o);
      orders_.settle();
      return;
    }
    const Block block = blockNow();
    const OrderPosition& position = *elements_[*o].position;
    if (last_ && last_->position->orderId == position.orderId && orders_.size() >= 2 &&
        last_->position->categoryId == position.categoryId) {
      fillGap(kSameOrderGap);
      redrawFillers();
    }
    if constexpr (!Orders::kSortsEveryStep) leaveDueJob(*o);
    orders_.update(*o, [&](AdschedulerElement& e) {
      e.nextScheduledPlay = nextPlay(e, t_, request_.zone);
      if (position.orderType != "news") return;
      // Missed repetitions of news are passed over; other orders' stay due.
      while (e.nextScheduledPlay && *e.nextScheduledPlay < t_) {
        e.nextScheduledPlay = nextPlay(e, e.nextScheduledPlay, request_.zone);
        if (!e.nextScheduledPlay)
          DDLogCloud("tryed to put in an object in adSchedule that wasn't possible", LogLevel::notice);
      }
    });
    AdschedulerElement play = elements_[*o];
    play.playbackDate = t_;
    t_ += milliseconds(static_cast<std::int32_t>(position.mediaDuration * 1000.0));
    last_ = play;
    plan_.push_back(std::move(play));
    if (block.filler > 0 && block.size >= 2 && block.filler > kLeastBlockFiller) {
      fillGap(block.filler);
      redrawFillers();
    }
    orders_.settle();
  }

  Block blockNow() {
    if constexpr (Orders::kSortsEveryStep) {
      return blockBySorting();
    } else {
      if (const std::optional<Block> block = blockOfDueJobs()) return *block;
      return blockByMovingOn();
    }
  }

  // No order plays now: filler up to the next one (or to the day's end).
  void fillToNextOrder(std::optional<std::size_t> next) {
    if (!next) {
      next = orders_.first();
      if (next && !elements_[*next].nextScheduledPlay) next.reset();
    }
    long long gap = millisecondsOf(end_) - millisecondsOf(t_);
    if (next && elements_[*next].nextScheduledPlay)
      gap = std::min(gap, millisecondsOf(*elements_[*next].nextScheduledPlay) - millisecondsOf(t_));
    double seconds = static_cast<double>(gap) / 1000.0;
    if (next && seconds <= 0) seconds = elements_[*next].position->mediaDuration;
    fillGap(seconds);
    redrawFillers();
  }

  // The plays due around the running time, the rules read literally: the due orders' following
  // plays as copies, sorted anew after every play moved on (the oracle's way).
  Block blockBySorting() {
    TimePoint blockEnd = t_ + milliseconds(static_cast<long long>(kBlockSeconds * 1000));
    double used = 0;
    std::vector<AdschedulerElement> jobs;
    orders_.overdue(t_, [&](std::size_t i) {
      const AdschedulerElement& o = elements_[i];
      AdschedulerElement job = o;
      job.nextScheduledPlay = nextPlay(job, o.nextScheduledPlay, request_.zone);
      if (!job.nextScheduledPlay) return;
      blockEnd = std::min(blockEnd, *job.nextScheduledPlay);
      used += o.position->mediaDuration;
      jobs.push_back(std::move(job));
    });
    auto sortJobs = [&] { std::stable_sort(jobs.begin(), jobs.end(), plannedBefore); };
    auto spanOfFirst = [&] {
      const long long next = jobs.front().nextScheduledPlay ? millisecondsOf(*jobs.front().nextScheduledPlay) : 0;
      return static_cast<double>(next - millisecondsOf(t_)) / 1000.0;
    };
    double span = 0;
    if (!jobs.empty()) {
      sortJobs();
      span = spanOfFirst();
    }
    // The due plays do not fit before the earliest following play: that one moves on.
    while (span < used && !jobs.empty()) {
      AdschedulerElement& first = jobs.front();
      first.nextScheduledPlay = nextPlay(first, first.nextScheduledPlay, request_.zone);
      if (!first.nextScheduledPlay) {
        jobs.erase(jobs.begin());
        if (jobs.empty()) LOG_VERBOSE("timestamp is: {:f}", static_cast<double>(millisecondsOf(t_)));
      } else {
        sortJobs();
        span = spanOfFirst();
      }
    }
    if (!jobs.empty() && jobs.front().nextScheduledPlay)
      span = spanToSlotEnd(*jobs.front().nextScheduledPlay, *jobs.front().position, span);
    std::size_t size = jobs.size();
    // Plays missed more than once count again.
    for (bool changed = true; changed;) {
      changed = false;
      for (auto& job : jobs) {
        if (!job.nextScheduledPlay || *job.nextScheduledPlay >= t_) continue;
        job.nextScheduledPlay = nextPlay(job, job.nextScheduledPlay, request_.zone);
        ++size;
        used += job.position->mediaDuration;
        changed = true;
      }
    }
    return blockOf(size, span, used, blockEnd);
  }

  // The same block without sorting. The loop above moves the first following play on while the
  // plays due do not fit before it, so every following play short of that span moves on, order by
  // order, until it is not short or the order has none left; an order's following plays only ever
  // come later, so the plays move on in plan order and only the last one's order matters: when
  // that order had no further play, the loop, its span not worked out again, moves the first play
  // left on once more. Each order's following plays are worked out once while its next play
  // stays. On an overbooked day hundreds of plays are due at once and move on several times each:
  // sorting them anew after every move made a day of 10,000 orders take minutes.
  Block blockByMovingOn() {
    TimePoint blockEnd = t_ + milliseconds(static_cast<long long>(kBlockSeconds * 1000));
    double used = 0;
    jobs_.clear();
    orders_.overdue(t_, [&](std::size_t i) {
      const std::optional<TimePoint> next = followingPlay(i, 0);
      if (!next) return;
      blockEnd = std::min(blockEnd, *next);
      used += elements_[i].position->mediaDuration;
      jobs_.push_back(Job{i, 0, *next});
    });
    const long long now = millisecondsOf(t_);
    const auto spanOf = [now](TimePoint next) { return static_cast<double>(millisecondsOf(next) - now) / 1000.0; };
    const auto first = [this] {
      return std::min_element(jobs_.begin(), jobs_.end(),
                              [this](const Job& a, const Job& b) { return playsBefore(a, b); });
    };
    auto firstLeft = first();
    double span = jobs_.empty() ? 0 : spanOf(firstLeft->next);
    if (span < used && !jobs_.empty()) {
      std::optional<Job> last;  // the last play moved on, as it was
      bool lastEnded = false;
      for (Job& job : jobs_) {
        while (spanOf(job.next) < used) {
          const Job moved = job;
          const std::optional<TimePoint> next = followingPlay(job.order, job.play + 1);
          if (next) {
            ++job.play;
            job.next = *next;
          } else {
            job.ended = true;
          }
          if (!last || playsBefore(*last, moved)) {
            last = moved;
            lastEnded = job.ended;
          }
          if (job.ended) break;
        }
      }
      std::erase_if(jobs_, [](const Job& job) { return job.ended; });
      span = spanOf(last->next);
      while (lastEnded && !jobs_.empty()) {
        const auto next = first();
        if (const std::optional<TimePoint> following = followingPlay(next->order, next->play + 1)) {
          ++next->play;
          next->next = *following;
          lastEnded = false;
        } else {
          jobs_.erase(next);
        }
      }
      if (jobs_.empty()) {
        LOG_VERBOSE("timestamp is: {:f}", static_cast<double>(now));
      } else {
        firstLeft = first();
        span = spanOf(firstLeft->next);
      }
    }
    std::size_t size = jobs_.size();
    if (!jobs_.empty()) span = spanToSlotEnd(firstLeft->next, *elements_[firstLeft->order].position, span);
    // Plays missed more than once count again, in plan order. Rare: the plays left have moved on
    // to the running time or after it.
    if (std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& job) { return job.next < t_; })) {
      std::sort(jobs_.begin(), jobs_.end(), [this](const Job& a, const Job& b) { return playsBefore(a, b); });
      for (bool changed = true; changed;) {
        changed = false;
        for (Job& job : jobs_) {
          if (job.ended || job.next >= t_) continue;
          const std::optional<TimePoint> next = followingPlay(job.order, job.play + 1);
          ++job.play;
          if (next) job.next = *next;
          else job.ended = true;
          ++size;
          used += elements_[job.order].position->mediaDuration;
          changed = true;
        }
      }
    }
    return blockOf(size, span, used, blockEnd);
  }

  // The block of blockByMovingOn from what the steps keep of the overdue orders, when their
  // durations add up without rounding (none where it cannot tell: blockByMovingOn then): each
  // overdue order with a following play is a due job, its first following play, the play it has
  // moved on to and the one before it in ordered sets, its moves kept from step to step. The
  // plays a job moves on past depend only on the cut, the running time plus the time the due
  // plays take, and that mostly stays or grows: a step moves on only the plays the cut has passed
  // since the step before, where blockByMovingOn walks every overdue order and all its plays.
  std::optional<Block> blockOfDueJobs() {
    if (!exactSums_) return std::nullopt;
    TimePoint blockEnd = t_ + milliseconds(static_cast<long long>(kBlockSeconds * 1000));
    if (firstFollowing_.empty()) return blockOf(0, 0, 0, blockEnd);
    const double used = dueUsed_;
    const PlayKey& earliest = *firstFollowing_.begin();
    blockEnd = std::min(blockEnd, earliest.play);
    const long long now = millisecondsOf(t_);
    const auto spanOf = [now](TimePoint next) { return static_cast<double>(millisecondsOf(next) - now) / 1000.0; };
    PlayKey firstLeft = earliest;
    double span = spanOf(earliest.play);
    std::size_t size = firstFollowing_.size();
    if (span < used) {
      moveCutTo(cutOf(now, used));
      // The last play moved on, and the first left once it is moved on when its order had none.
      const PlayKey last = *passed_.rbegin();
      bool lastEnded = !dueJobs_[last.order].reached;
      span = spanOf(last.play);
      size = reached_.size();
      auto first = reached_.begin();
      std::optional<PlayKey> left;
      if (!lastEnded && first != reached_.end()) left = *first;
      while (lastEnded && first != reached_.end()) {
        if (const auto following = followingPlay(first->order, dueJobs_[first->order].play + 1)) {
          const PlayKey moved = keyOf(first->order, *following);
          const auto second = std::next(first);
          left = second != reached_.end() && *second < moved ? *second : moved;
          lastEnded = false;
        } else {
          --size;
          ++first;
        }
      }
      if (size == 0) {
        LOG_VERBOSE("timestamp is: {:f}", static_cast<double>(now));
      } else {
        firstLeft = *left;
        span = spanOf(firstLeft.play);
      }
    }
    if (size == 0) return blockOf(size, span, used, blockEnd);
    // Plays missed more than once take the walk.
    if (firstLeft.play < t_) return std::nullopt;
    span = spanToSlotEnd(firstLeft.play, *elements_[firstLeft.order].position, span);
    return blockOf(size, span, used, blockEnd);
  }

  // An order's following play in the plan order of following plays (their time, the order's draw,
  // then its rank, as playsBefore).
  struct PlayKey {
    TimePoint play;
    double random1 = 0;
    std::size_t rank = 0;
    std::size_t order = 0;
    bool operator<(const PlayKey& other) const {
      if (play != other.play) return play < other.play;
      if (random1 != other.random1) return random1 < other.random1;
      return rank < other.rank;
    }
  };
  // A due job: the first following play at or past the cut (none when the order has no more),
  // its index, and the play before it (none when that is the first).
  struct DueJob {
    bool active = false;
    TimePoint first;
    std::size_t play = 0;
    std::optional<TimePoint> reached;
    std::optional<TimePoint> passed;
  };

  PlayKey keyOf(std::size_t i, TimePoint play) const {
    return PlayKey{play, elements_[i].random1, elements_[i].rank, i};
  }

  // Order i's next play has come: with a following play, it is a due job.
  void enterDueJob(std::size_t i) {
    const std::optional<TimePoint> first = followingPlay(i, 0);
    if (!first) return;
    DueJob& job = dueJobs_[i];
    job.active = true;
    job.first = *first;
    dueUsed_ += elements_[i].position->mediaDuration;
    firstFollowing_.insert(keyOf(i, *first));
    placeDueJob(i);
  }

  // Order i is placed: its next play changes.
  void leaveDueJob(std::size_t i) {
    DueJob& job = dueJobs_[i];
    if (!job.active) return;
    firstFollowing_.erase(keyOf(i, job.first));
    if (job.reached) reached_.erase(keyOf(i, *job.reached));
    if (job.passed) passed_.erase(keyOf(i, *job.passed));
    dueUsed_ -= elements_[i].position->mediaDuration;
    job = DueJob{};
  }

  // Job i moved on from its first following play to the cut, into the sets.
  void placeDueJob(std::size_t i) {
    DueJob& job = dueJobs_[i];
    job.play = 0;
    job.reached = job.first;
    job.passed.reset();
    moveOnToCut(i);
    if (job.reached) reached_.insert(keyOf(i, *job.reached));
    if (job.passed) passed_.insert(keyOf(i, *job.passed));
  }

  void moveOnToCut(std::size_t i) {
    DueJob& job = dueJobs_[i];
    while (job.reached && millisecondsOf(*job.reached) < cut_) {
      job.passed = job.reached;
      job.reached = followingPlay(i, job.play + 1);
      if (job.reached) ++job.play;
    }
  }

  // The least time in milliseconds whose span from `now` is not short of `used`: a play before
  // it moves on.
  static long long cutOf(long long now, double used) {
    const auto isShort = [&](long long ms) { return static_cast<double>(ms - now) / 1000.0 < used; };
    long long cut = now + static_cast<long long>(std::ceil(used * 1000.0));
    while (!isShort(cut - 1)) --cut;
    while (isShort(cut)) ++cut;
    return cut;
  }

  // The jobs moved on to a new cut: forward from the plays the cut passes; back, rarely (the cut
  // goes back only by what rounding a duration to milliseconds leaves), anew from the first.
  void moveCutTo(long long cut) {
    if (cut > cut_) {
      cut_ = cut;
      while (!reached_.empty() && millisecondsOf(reached_.begin()->play) < cut) {
        const std::size_t i = reached_.begin()->order;
        reached_.erase(reached_.begin());
        DueJob& job = dueJobs_[i];
        if (job.passed) passed_.erase(keyOf(i, *job.passed));
        moveOnToCut(i);
        if (job.reached) reached_.insert(keyOf(i, *job.reached));
        passed_.insert(keyOf(i, *job.passed));
      }
    } else if (cut < cut_) {
      cut_ = cut;
      while (!passed_.empty() && millisecondsOf(std::prev(passed_.end())->play) >= cut) {
        const std::size_t i = std::prev(passed_.end())->order;
        passed_.erase(std::prev(passed_.end()));
        DueJob& job = dueJobs_[i];
        if (job.reached) reached_.erase(keyOf(i, *job.reached));
        placeDueJob(i);
      }
    }
  }

  // A block whose first following play falls on another weekday lasts to the end of that play's
  // slot on the running day.
  double spanToSlotEnd(TimePoint firstNext, const OrderPosition& first, double span) const {
    if (weekdayOf(firstNext, request_.zone) == weekdayOf(t_, request_.zone)) return span;
    if (auto end = dateForTime(first.timeslotTo, t_, false, request_.zone))
      return std::chrono::duration<double>(*end - t_).count();
    return span;
  }

  Block blockOf(std::size_t size, double span, double used, TimePoint blockEnd) const {
    const double quotient = (span - used) / static_cast<double>(size);
    const double cap = std::chrono::duration<double>(blockEnd - t_).count();
    double filler = std::isnan(quotient) ? cap : std::min(quotient, cap);
    filler = std::round(filler * 1000.0) / 1000.0;
    return Block{size, span, used, filler};
  }

  // The k-th play (from 0) after order i's next one, each following the one before by the
  // order's own spacing: the same while the order's next play stays, so worked out once (past the
  // kept ones, once for each walk along them).
  std::optional<TimePoint> followingPlay(std::size_t i, std::size_t k) {
    FollowingPlays& following = following_[i];
    const AdschedulerElement& order = elements_[i];
    if (following.after != order.nextScheduledPlay) {
      following.after = order.nextScheduledPlay;
      following.plays.clear();
      following.beyond = 0;
    }
    while (following.plays.size() <= k && following.plays.size() < kKeptPlays) {
      const std::optional<TimePoint> from = following.plays.empty() ? following.after : following.plays.back();
      if (!from) return std::nullopt;
      following.plays.push_back(playAfter(order, *from));
    }
    if (k < following.plays.size()) return following.plays[k];
    if (following.beyond == 0 || following.beyond > k) {
      following.beyond = following.plays.size() - 1;
      following.beyondPlay = following.plays.back();
    }
    for (; following.beyond < k; ++following.beyond) {
      if (!following.beyondPlay) return std::nullopt;
      following.beyondPlay = playAfter(order, *following.beyondPlay);
    }
    return following.beyondPlay;
  }

  // The play of an order that follows one at `from`.
  std::optional<TimePoint> playAfter(const AdschedulerElement& order, TimePoint from) const {
    AdschedulerElement job = order;
    job.nextScheduledPlay = from;
    return nextPlay(job, from, request_.zone);
  }

  // The plan order of two orders' following plays. Orders are neither fillers nor dated (the
  // plan holds dated copies), so it is their following play's, then their draw, then their rank.
  bool playsBefore(const Job& a, const Job& b) const {
    if (a.next != b.next) return a.next < b.next;
    const AdschedulerElement& x = elements_[a.order];
    const AdschedulerElement& y = elements_[b.order];
    if (x.random1 != y.random1) return x.random1 < y.random1;
    return x.rank < y.rank;
  }

  // Fillers over a span, no two neighbours of one id or category; an image fill where none fits.
  void fillGap(double seconds) {
    if (seconds <= 0) return;
    std::optional<AdschedulerElement> previous;
    while (seconds > 0) {
      std::optional<std::size_t> chosen;
      for (std::size_t i = 0; i < fillers_.size(); ++i) {
        const OrderPosition& f = *fillers_[i].position;
        if (f.mediaDuration > seconds) continue;
        if (previous && (f.id == previous->position->id || f.categoryId == previous->position->categoryId)) continue;
        if (!chosen || plannedBefore(fillers_[i], fillers_[*chosen])) chosen = i;
      }
      AdschedulerElement placed;
      long long step = 0;
      if (chosen) {
        AdschedulerElement& filler = fillers_[*chosen];
        filler.nextScheduledPlay = nextPlay(filler, t_, request_.zone);
        step = std::llround(std::min(seconds, filler.position->mediaDuration) * 1000.0);
        seconds -= static_cast<double>(step) / 1000.0;
        filler.playbackDate = t_;
        placed = filler;
      } else {
        placed.position = makePlaceholderPosition(seconds, request_.clock->now());
        placed.playbackDate = t_;
        step = std::llround(seconds * 1000.0);
        seconds = 0;
      }
      if (step <= 0) seconds = 0;
      t_ += milliseconds(step);
      previous = placed;
      plan_.push_back(std::move(placed));
      redrawFillers();
    }
  }

  void redrawFillers() {
    if (fillers_.empty()) return;
    for (auto& filler : fillers_) filler.random1 = random_.draw();
    std::stable_sort(fillers_.begin(), fillers_.end(), plannedBefore);
  }

  std::vector<AdschedulerElement> elements_;
  Orders orders_;
  std::vector<FollowingPlays> following_;
  std::vector<Job> jobs_;
  std::vector<AdschedulerElement> fillers_;
  TimePoint t_;
  const TimePoint end_;
  Random& random_;
  const PlanRequest& request_;
  std::optional<AdschedulerElement> last_;
  std::vector<AdschedulerElement> plan_;
  // The due jobs of blockOfDueJobs, by order; their first following plays, the plays they have
  // moved on to and the plays before those; the cut they are moved on to; their durations' sum.
  std::vector<DueJob> dueJobs_;
  std::set<PlayKey> firstFollowing_;
  std::set<PlayKey> reached_;
  std::set<PlayKey> passed_;
  long long cut_ = std::numeric_limits<long long>::min();
  double dueUsed_ = 0;
  bool exactSums_ = false;
};

// The day's orders and fillers with their first plays and draws, then the day built by `Orders`.
template <class Orders>
DayPlan planWith(const PlanRequest& request) {
  DayPlan plan;
  plan.day = request.day;
  plan.start = request.day.start(request.zone);
  plan.end = request.day.plusDays(1).start(request.zone);
  Random random(Random::seedOf(request.day));
  std::vector<AdschedulerElement> orders;
  std::vector<AdschedulerElement> fillers;
  for (std::size_t i = 0; i < request.positions.size(); ++i) {
    const auto& p = request.positions[i];
    if (!p->playsOnAnyWeekday()) {
      DDLogCloud("order position " + p->id + " plays on no weekday: not planned", LogLevel::notice);
      continue;
    }
    AdschedulerElement e(p, 0, i);
    e.nextScheduledPlay = nextPlay(e, dateForTime(p->timeslotFrom, plan.start, false, request.zone), request.zone);
    if (!e.nextScheduledPlay || *e.nextScheduledPlay < plan.start || *e.nextScheduledPlay > plan.end) continue;
    const std::string& kind = p->orderType;
    if (kind != "filler" && kind != "order" && kind != "news") continue;
    e.random1 = random.draw();
    (kind == "filler" ? fillers : orders).push_back(std::move(e));
  }
  if (orders.empty()) return plan;
  plan.elements =
      DayBuilder<Orders>(std::move(orders), std::move(fillers), plan.start, plan.end, random, request).build();
  return plan;
}

}  // namespace oblanto::auto_distributed
