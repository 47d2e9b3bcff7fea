#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/model/day_plan.h"
#include "playback/playback_timers.h"

namespace oblanto {

// Runs `work` off the main thread, then `done` on it; both at once, one after the other, when empty.
using OffMainThread = std::function<void(std::function<void()> work, std::function<void()> done)>;

// The ad scheduler of one content group: plans today off the main thread as soon as it starts,
// tomorrow once the third element of the day has started (or at once when the day runs out), and
// walks the plan on the main thread: at each element's playback date it becomes the current
// element, 120 s before it is announced for preloading. A start between plays waits for the next
// one; a day without elements waits for its end and plans the next one, so the scheduler never
// stalls. Made, used and destroyed on the main
// thread; the plans are built from copies, so a build never touches the scheduler.
class AdScheduler {
 public:
  struct Environment {
    PlaybackTimers* timers = nullptr;  // required; the clock of the walk and of the days
    OffMainThread offMainThread;
    std::function<TimeZone()> timeZone;                                 // the system's zone when empty
    std::function<std::optional<std::filesystem::path>()> contentRoot;  // none: media are never there
    // The display-groups file; none when the settings folder cannot be had.
    std::function<std::optional<std::filesystem::path>()> displayGroupsFile;
    std::function<std::vector<std::string>()> playerGroups;  // the setting when empty
    std::function<bool()> preloading;                        // the setting adPreloadingEnabled when empty
    std::function<bool()> advancedLogging;                   // the setting when empty
    nlohmann::json templateValues = nlohmann::json::object();
    // The day plan (planDay when empty); tests plan days of their own.
    std::function<DayPlan(AdAlgorithm, const PlanRequest&)> planner;
  };

  static constexpr std::chrono::seconds kPreloadAhead{120};

  // Listeners of the current element and of the preload list, called on the main thread after
  // each change.
  struct Listener {
    std::function<void()> currentChanged;
    std::function<void()> preloadChanged;
  };

  AdScheduler(std::string name, std::shared_ptr<const OrderPositions> orders, AdAlgorithm algorithm, Environment env);
  ~AdScheduler();
  AdScheduler(const AdScheduler&) = delete;
  AdScheduler& operator=(const AdScheduler&) = delete;

  // An element by its identity: the same play of the same plan is the same handle (the handle
  // keeps its plan alive, so no other element takes its address while it is held).
  using ElementHandle = std::shared_ptr<const AdschedulerElement>;

  const std::string& name() const { return name_; }
  AdAlgorithm algorithm() const { return algorithm_; }
  // The one listener of the scheduler's owner (tools, tests).
  void setListener(Listener listener) { listeners_[0] = std::move(listener); }
  // Ends when the scheduler does: what holds the scheduler without owning it checks this first.
  std::weak_ptr<const bool> lifetime() const { return alive_; }
  // Further listeners, each ad-manager component one; the number removes it again.
  int addListener(Listener listener);
  void removeListener(int number) { listeners_.erase(number); }

  // Selects the positions of this player and plans today. Called once: a new order file makes a
  // new scheduler.
  void start();
  // Stops the builds: the scheduler plans nothing more and starts nothing.
  void cancel();
  // Stops the walk: a long placeholder is current, nothing is announced. The plans stay.
  void reset();

  // Today's plan; empty before it is built.
  const std::vector<AdschedulerElement>& data() const;
  // The broadcast loop last built, when the scheduler plans loops.
  const std::optional<std::vector<AdschedulerElement>>& singleLoop() const { return singleLoop_; }
  const AdschedulerElement& currentElement() const;
  std::vector<AdschedulerElement> preloadElements() const;
  // The same by identity.
  ElementHandle currentHandle() const;
  std::vector<ElementHandle> preloadHandles() const;
  // Whether tomorrow's plan is ready.
  bool hasNextDay() const { return next_ != nullptr; }
  // The positions accepted at the last start.
  const std::vector<std::shared_ptr<OrderPosition>>& positions() const { return positions_; }

 private:
  // One element of a plan, by its place: the same element is the same place of the same plan.
  struct Ref {
    std::shared_ptr<const DayPlan> plan;
    std::size_t index = 0;
    const AdschedulerElement& element() const { return plan->elements[index]; }
    TimePoint date() const { return *element().playbackDate; }
    TimePoint end() const;
    bool operator==(const Ref& other) const { return plan == other.plan && index == other.index; }
  };

  void install(std::shared_ptr<const DayPlan> plan);
  void startAt(TimePoint t);
  void play(const Ref& e);
  void fire(const Ref& n);
  void preloadNext(Ref e);
  std::optional<Ref> successor(const Ref& e) const;
  void requestNextDay();
  void adopt(const std::shared_ptr<const DayPlan>& plan);
  void onNextDay(std::shared_ptr<const DayPlan> plan);
  void continueWithNextDay();
  void armPreload(const Ref& c);
  void setCurrent(std::optional<Ref> ref, double placeholderSeconds);
  void currentChanged();
  void preloadChanged();
  bool preloading() const;
  bool advancedLogging() const;
  TimeZone zone() const;
  TimePoint now() const { return env_.timers->now(); }
  void run(std::function<void()> work, std::function<void()> done);
  template <typename F>
  PlaybackTimers::Id at(TimePoint when, F action);
  void cancelTimer(std::optional<PlaybackTimers::Id>& timer);
  PlanRequest request(const CalendarDay& day) const;

  const std::string name_;
  const std::shared_ptr<const OrderPositions> orders_;
  const AdAlgorithm algorithm_;
  Environment env_;
  std::map<int, Listener> listeners_;
  int nextListener_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // what the builds' answers check
  std::stop_source stop_;                                       // asked by cancel()
  std::vector<std::shared_ptr<OrderPosition>> positions_;
  PlayerGroups groups_;
  std::shared_ptr<const DayPlan> data_;
  std::shared_ptr<const DayPlan> next_;
  std::optional<std::vector<AdschedulerElement>> singleLoop_;
  bool nextDayCalculated_ = false;
  bool waitingToSetupNextDayPlay_ = false;
  bool waitingToPreloadNextDay_ = false;
  std::optional<PlaybackTimers::Id> nextAction_;
  std::optional<PlaybackTimers::Id> nextPreloadAction_;
  std::optional<PlaybackTimers::Id> dayAction_;
  std::optional<Ref> current_;
  ElementHandle placeholder_;  // current while no element is
  std::vector<Ref> preload_;
};

}  // namespace oblanto
