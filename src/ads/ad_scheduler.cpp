/*
 * Walks one content group's ads through the day on timers. A start builds today's plan through
 * run, installs it on the main thread, and from then on play makes one element current and arms
 * the timer for the next. A second chain of timers, preloadNext and armPreload, announces elements
 * ahead of their dates. data_ is the plan being walked and next_ the one after it; when a chain
 * reaches the end of data_ it sets a waiting flag, and onNextDay takes it up again once next_ is
 * there. Timers, listeners and these fields belong to the main thread.
 */
#include "ads/ad_scheduler.h"

#include <algorithm>
#include <cmath>

#include "ads/model/media_lookup.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/model/date_formatter.h"
#include "base/settings/settings.h"
#include "core/files/display_groups_file.h"

namespace oblanto {
namespace {

using std::chrono::milliseconds;

constexpr double kFirstPlaceholderSeconds = 1'000'000;
constexpr double kResetPlaceholderSeconds = 100'000'000;

AdScheduler::ElementHandle placeholderElement(double seconds, TimePoint now) {
  return std::make_shared<const AdschedulerElement>(makePlaceholderPosition(seconds, now));
}

// The player's groups: the display groups the server assigned and its player groups. None when the
// display-groups file is missing or cannot be read as JSON: a player the server never placed in
// its display groups takes part in no order. JSON that is no list of texts holds no display groups.
std::optional<PlayerGroups> readGroups(const std::optional<std::filesystem::path>& file,
                                       std::vector<std::string> playerGroups) {
  if (!file) return std::nullopt;
  std::string problem;
  bool unreadable = false;
  auto stored = DisplayGroupsFile::read(*file, &problem, &unreadable);
  if (!problem.empty()) DDLogCloud("displaygroups.json holds no display groups: " + problem, LogLevel::notice);
  if (!stored || unreadable) return std::nullopt;
  return PlayerGroups{std::move(*stored), std::move(playerGroups)};
}

std::vector<std::string> playerGroupsSetting() {
  if (settings::playerGroups.isStored() && settings::playerGroups.get().empty()) {
    const auto stored = settings::SettingsFile::standard()->object(settings::playerGroups.key());
    if (stored && !stored->is_array()) LOG_WARNING("the setting playerGroups is not a list of texts: no player groups");
  }
  return settings::playerGroups.get();
}

}  // namespace

// Rounded to whole milliseconds: 12.3456 s of media gives 12346 ms after the date. The end itself
// no longer belongs to the element.
TimePoint AdScheduler::Ref::end() const {
  return date() + milliseconds(std::llround(element().position->mediaDuration * 1000.0));
}

AdScheduler::AdScheduler(std::string name, std::shared_ptr<const OrderPositions> orders, AdAlgorithm algorithm,
                         Environment env)
    : name_(std::move(name)),
      orders_(std::move(orders)),
      algorithm_(algorithm),
      env_(std::move(env)),
      placeholder_(placeholderElement(kFirstPlaceholderSeconds, env_.timers->now())) {
  if (!env_.planner) env_.planner = planDay;
}

// The timer actions hold a bare this, so none may outlive the scheduler; a build still running is
// only asked to stop, and its answer finds alive_ gone.
AdScheduler::~AdScheduler() {
  stop_.request_stop();
  cancelTimer(nextAction_);
  cancelTimer(nextPreloadAction_);
  cancelTimer(dayAction_);
}

const std::vector<AdschedulerElement>& AdScheduler::data() const {
  static const std::vector<AdschedulerElement> none;
  return data_ ? data_->elements : none;
}

const AdschedulerElement& AdScheduler::currentElement() const { return current_ ? current_->element() : *placeholder_; }

std::vector<AdschedulerElement> AdScheduler::preloadElements() const {
  std::vector<AdschedulerElement> out;
  for (const Ref& r : preload_) out.push_back(r.element());
  return out;
}

// The handle shares the plan's reference count but points at the element, so nothing is copied and
// two handles to one place compare equal.
AdScheduler::ElementHandle AdScheduler::currentHandle() const {
  if (!current_) return placeholder_;
  return ElementHandle(current_->plan, &current_->element());
}

std::vector<AdScheduler::ElementHandle> AdScheduler::preloadHandles() const {
  std::vector<ElementHandle> out;
  for (const Ref& r : preload_) out.emplace_back(r.plan, &r.element());
  return out;
}

int AdScheduler::addListener(Listener listener) {
  const int number = nextListener_++;
  listeners_.emplace(number, std::move(listener));
  return number;
}

// A listener may remove itself, or another, while it is told.
void AdScheduler::currentChanged() {
  // The copy keeps the loop and the running callback valid when a listener erases itself; the
  // lookup skips one removed by an earlier listener. One added meanwhile first hears of the next
  // change.
  const auto listeners = listeners_;
  for (const auto& [number, l] : listeners)
    if (l.currentChanged && listeners_.count(number)) l.currentChanged();
}

void AdScheduler::preloadChanged() {
  const auto listeners = listeners_;
  for (const auto& [number, l] : listeners)
    if (l.preloadChanged && listeners_.count(number)) l.preloadChanged();
}

bool AdScheduler::preloading() const {
  return env_.preloading ? env_.preloading() : settings::adPreloadingEnabled.get();
}

bool AdScheduler::advancedLogging() const {
  return env_.advancedLogging ? env_.advancedLogging() : settings::advancedLogging.get();
}

TimeZone AdScheduler::zone() const { return env_.timeZone ? env_.timeZone() : TimeZone::current(); }

// Without offMainThread, done has already run when this returns, so callers set their flags before
// calling.
void AdScheduler::run(std::function<void()> work, std::function<void()> done) {
  if (env_.offMainThread) {
    env_.offMainThread(std::move(work), std::move(done));
  } else {
    work();
    done();
  }
}

template <typename F>
PlaybackTimers::Id AdScheduler::at(TimePoint when, F action) {
  return env_.timers->start(std::chrono::duration_cast<milliseconds>(when - now()), std::move(action));
}

void AdScheduler::cancelTimer(std::optional<PlaybackTimers::Id>& timer) {
  if (timer) env_.timers->cancel(*timer);
  timer.reset();
}

PlanRequest AdScheduler::request(const CalendarDay& day) const {
  PlanRequest r;
  r.orders = orders_;
  r.positions = positions_;
  r.groups = groups_;
  r.day = day;
  r.zone = zone();
  r.clock = &env_.timers->clock();
  r.stop = stop_.get_token();
  return r;
}

void AdScheduler::start() {
  reset();
  // The build works on copies: what it hands back is checked against the scheduler still there.
  struct Build {
    std::vector<std::shared_ptr<OrderPosition>> positions;
    PlayerGroups groups;
    std::shared_ptr<const DayPlan> plan;
  };
  auto build = std::make_shared<Build>();
  auto contentRoot = env_.contentRoot ? env_.contentRoot() : std::nullopt;
  auto groupsFile = env_.displayGroupsFile ? env_.displayGroupsFile() : std::nullopt;
  auto playerGroups = env_.playerGroups ? env_.playerGroups() : playerGroupsSetting();
  PlanRequest today = request(CalendarDay::of(now(), zone()));
  const bool logging = advancedLogging();
  const TimePoint begun = now();
  auto work = [build, orders = orders_, algorithm = algorithm_, planner = env_.planner, contentRoot, groupsFile,
               playerGroups = std::move(playerGroups), values = env_.templateValues, today, logging]() mutable {
    auto groups = readGroups(groupsFile, std::move(playerGroups));
    if (!groups) return;  // no positions
    build->groups = std::move(*groups);
    build->positions =
        acceptPositions(*orders, build->groups, [&](OrderPosition& p) { return mediaAvailable(p, contentRoot); });
    if (build->positions.empty()) return;
    for (const auto& position : build->positions) renderPositionTexts(*position, values, contentRoot);
    if (logging) DDLogCloud("Startet Creating Admanger schedule", LogLevel::notice);
    today.positions = build->positions;
    today.groups = build->groups;
    build->plan = std::make_shared<const DayPlan>(planner(algorithm, today));
  };
  auto done = [this, build, alive = std::weak_ptr<bool>(alive_), logging, begun] {
    // Must come before any use of this: the scheduler may have been destroyed while the build ran.
    if (!alive.lock()) return;
    // Covers unreadable groups as well as no accepted position; the placeholder stays and no timer
    // is armed. Past this point the plan is set.
    if (build->positions.empty()) {
      DDLogCloud("no valid positions found for adscheduler", LogLevel::notice);
      return;
    }
    positions_ = build->positions;
    groups_ = build->groups;
    const bool cancelled = stop_.stop_requested();
    if (!cancelled) install(build->plan);
    if (!logging) return;
    const auto& elements = build->plan->elements;
    const std::string last =
        elements.empty() ? std::string() : elements.back().logDescription(planDateFormatter(zone()));
    const double seconds = std::chrono::duration<double>(now() - begun).count();
    DDLogCloud(
        std::string(cancelled ? "canceled creating schedule for Admanger" : "finished creating schedule for Admanger") +
            " after " + fmt::format("{}", seconds) + " seconds; already calculated " + std::to_string(elements.size()) +
            ", descirption of last Element " + last + " ",
        LogLevel::notice);
  };
  run(std::move(work), std::move(done));
}

void AdScheduler::cancel() { stop_.request_stop(); }

void AdScheduler::reset() {
  cancelTimer(nextAction_);
  cancelTimer(nextPreloadAction_);
  cancelTimer(dayAction_);
  current_.reset();
  placeholder_ = placeholderElement(kResetPlaceholderSeconds, now());
  preload_.clear();
  nextDayCalculated_ = false;
  currentChanged();
  preloadChanged();
}

void AdScheduler::adopt(const std::shared_ptr<const DayPlan>& plan) {
  data_ = plan;
  if (plan->loop) singleLoop_ = plan->loop;
  // An ad tag's substitute filler is the position's, which the ad manager reads.
  for (const auto& [job, filler] : plan->alternateFillers) job->alternateFiller = filler;
}

void AdScheduler::install(std::shared_ptr<const DayPlan> plan) {
  adopt(plan);
  const TimePoint t = now();
  cancelTimer(nextPreloadAction_);
  if (!preload_.empty()) {
    preload_.clear();
    preloadChanged();
  }
  startAt(t);
}

void AdScheduler::startAt(TimePoint t) {
  const auto& elements = data_->elements;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Ref r{data_, i};
    if (r.date() <= t && t < r.end()) {
      play(r);
      if (preloading()) preloadNext(r);
      return;
    }
  }
  DDLogCloud("No element in adscheduler", LogLevel::notice);
  // A later play of today starts the walk when its time comes.
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Ref r{data_, i};
    if (r.date() <= t) continue;
    cancelTimer(nextAction_);
    nextAction_ = at(r.date(), [this, r] {
      nextAction_.reset();
      fire(r);
    });
    // Not preloadNext, which would announce r at once, even hours before its date.
    if (preloading()) armPreload(r);
    return;
  }
  waitingToSetupNextDayPlay_ = true;
  waitingToPreloadNextDay_ = preloading();
  // Nothing plays today: the next day is planned when this one ends.
  if (t < data_->end) {
    cancelTimer(dayAction_);
    dayAction_ = at(data_->end, [this] {
      dayAction_.reset();
      continueWithNextDay();
    });
  } else {
    continueWithNextDay();
  }
}

void AdScheduler::play(const Ref& e) {
  cancelTimer(nextAction_);
  // An element of a plan that is no longer data_ counts as past the end. In a plan of two elements
  // k reaches only 2, so tomorrow is asked for by continueWithNextDay when the second one starts.
  const std::size_t k = e.plan == data_ ? e.index + 1 : std::numeric_limits<std::size_t>::max();
  // Tomorrow is planned once the third element of the day has started.
  if (k > 2 && !nextDayCalculated_) requestNextDay();
  if (k < data_->elements.size()) {
    const Ref n{data_, k};
    nextAction_ = at(n.date(), [this, n] {
      nextAction_.reset();
      fire(n);
    });
  } else {
    waitingToSetupNextDayPlay_ = true;
    // If tomorrow is ready, data_ changes here while e, the last of today, still has to play; e
    // keeps its own plan alive.
    continueWithNextDay();
  }
  const TimePoint t = now();
  const auto before = preload_.size();
  // Elements skipped by fire leave the list too. A plan moves from next_ to data_ as the same
  // object, so an element announced the day before still equals e. preloadChanged comes before the
  // current element changes: for that moment e is neither announced nor current.
  std::erase_if(preload_, [&](const Ref& r) { return r == e || r.end() <= t; });
  if (preload_.size() != before) preloadChanged();
  setCurrent(e, 0);
}

void AdScheduler::fire(const Ref& n) {
  // Late (a busy or sleeping machine): on to the element that plays now.
  Ref target = n;
  const TimePoint t = now();
  // With plays of 10 s from 10:00:00 and a timer that runs at 10:00:25, the first two are over and
  // the third, begun at 10:00:20, is played. In a gap the walk stays on the last one begun, since
  // its follower's date has not come.
  while (target.end() <= t && target.index + 1 < target.plan->elements.size() &&
         *target.plan->elements[target.index + 1].playbackDate <= t)
    ++target.index;
  play(target);
}

// Goes on into next_ only from the last element of data_; with none there, preloadNext raises its
// waiting flag for onNextDay to answer.
std::optional<AdScheduler::Ref> AdScheduler::successor(const Ref& e) const {
  if (e.index + 1 < e.plan->elements.size()) return Ref{e.plan, e.index + 1};
  if (e.plan == data_ && next_ && !next_->elements.empty()) return Ref{next_, 0};
  return std::nullopt;
}

void AdScheduler::armPreload(const Ref& c) {
  cancelTimer(nextPreloadAction_);
  nextPreloadAction_ = at(c.date() - kPreloadAhead, [this, c] {
    nextPreloadAction_.reset();
    preloadNext(c);
  });
}

// Announces at most one element and arms the timer for the one after it, so the chain keeps itself
// going: plays at 10:05:00 and 10:05:15 are announced at 10:03:00 and 10:03:15.
void AdScheduler::preloadNext(Ref e) {
  cancelTimer(nextPreloadAction_);
  // An element that has ended is not announced any more.
  const TimePoint t = now();
  while (e.end() <= t) {
    auto s = successor(e);
    if (!s) {
      waitingToPreloadNextDay_ = true;
      return;
    }
    e = *s;
  }
  const bool listed = std::find(preload_.begin(), preload_.end(), e) != preload_.end();
  // startAt passes in the element that already plays: it is not announced, only its successor is
  // armed.
  if (e.date() > TimePoint{} && !(current_ && *current_ == e) && !listed) {
    preload_.push_back(e);
    preloadChanged();
  }
  const auto c = successor(e);
  if (!c) {
    waitingToPreloadNextDay_ = true;
    return;
  }
  armPreload(*c);
}

void AdScheduler::requestNextDay() {
  // Set on asking, not on the answer: otherwise the fourth element would ask again while the build
  // runs, and a build done at once would have its reset of the flag overwritten.
  nextDayCalculated_ = true;
  // Counted from the plan's day, not the clock, so a last element running past midnight does not
  // skip a day.
  const CalendarDay day = data_ ? data_->day.plusDays(1) : CalendarDay::of(now(), zone()).plusDays(1);
  auto plan = std::make_shared<std::shared_ptr<const DayPlan>>();
  auto work = [plan, request = request(day), algorithm = algorithm_, planner = env_.planner] {
    *plan = std::make_shared<const DayPlan>(planner(algorithm, request));
  };
  auto done = [this, plan, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock() || stop_.stop_requested()) return;
    onNextDay(*plan);
  };
  run(std::move(work), std::move(done));
}

void AdScheduler::onNextDay(std::shared_ptr<const DayPlan> plan) {
  next_ = std::move(plan);
  // Before continueWithNextDay, which empties next_. An empty plan leaves the flag up, so the
  // chain resumes with the first later day that has elements.
  if (waitingToPreloadNextDay_ && !next_->elements.empty()) {
    waitingToPreloadNextDay_ = false;
    armPreload(Ref{next_, 0});
  }
  if (waitingToSetupNextDayPlay_) continueWithNextDay();
}

// Two things must meet, in either order: the walk has reached the end of its plan, and the next
// plan is there. Both sides call this, and whichever comes second goes through.
void AdScheduler::continueWithNextDay() {
  if (!waitingToSetupNextDayPlay_) return;
  if (!next_) {
    if (!nextDayCalculated_) requestNextDay();
    return;
  }
  waitingToSetupNextDayPlay_ = false;
  const auto plan = std::exchange(next_, nullptr);
  nextDayCalculated_ = false;
  adopt(plan);
  if (plan->elements.empty()) {
    // A day without ads: the placeholder from its start, and at its end the day after.
    cancelTimer(nextAction_);
    nextAction_ = at(plan->start, [this] {
      nextAction_.reset();
      setCurrent(std::nullopt, kFirstPlaceholderSeconds);
    });
    cancelTimer(dayAction_);
    // data_ is the empty day at that point, so the request made then is for the day that follows
    // it.
    dayAction_ = at(plan->end, [this] {
      dayAction_.reset();
      waitingToSetupNextDayPlay_ = true;
      continueWithNextDay();
    });
    return;
  }
  const Ref f{plan, 0};
  cancelTimer(nextAction_);
  // fire, not play: a day planned only after it began may have a first element long over, and fire
  // steps on to the one due.
  nextAction_ = at(f.date(), [this, f] {
    nextAction_.reset();
    fire(f);
  });
}

// placeholderSeconds counts only without a ref, which is why play can pass 0. Each placeholder is
// a new object, so its handle differs from the one before.
void AdScheduler::setCurrent(std::optional<Ref> ref, double placeholderSeconds) {
  current_ = std::move(ref);
  if (!current_) placeholder_ = placeholderElement(placeholderSeconds, now());
  currentChanged();
}

}  // namespace oblanto
