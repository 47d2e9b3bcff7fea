/*
 * Builds one loop in two stages. Plays are first gathered by category to fill the loop length,
 * jobs before fillers before image fills; then the largest category opens the slots and the other
 * categories are dealt across them in turn. The slots are shuffled whole and joined. All chance
 * comes from the generator passed in, so equal input and seed repeat the loop only while the
 * number and order of draws stay as they are.
 */
#include "ads/model/loop_builder.h"

#include <algorithm>
#include <map>
#include <string>

#include "ads/model/random.h"
#include "base/logging/cloud_log.h"
#include "base/text.h"

namespace oblanto {
namespace {

constexpr double kImageFillSeconds = 5.0;

// The plays of one category, or one slot of the loop.
struct Collection {
  std::string name;
  std::vector<AdschedulerElement> elements;
  double random = 0;
};

void sortByDraw(std::vector<AdschedulerElement>& elements) {
  std::stable_sort(elements.begin(), elements.end(),
                   [](const AdschedulerElement& a, const AdschedulerElement& b) { return a.random1 < b.random1; });
}

template <typename T>
void sortByRandom(std::vector<T*>& collections) {
  std::stable_sort(collections.begin(), collections.end(),
                   [](const T* a, const T* b) { return a->random < b->random; });
}

double plannedDuration(const std::map<std::string, Collection>& categories) {
  double total = 0;
  for (const auto& [name, collection] : categories)
    for (const auto& play : collection.elements) total += play.position->mediaDuration;
  return total;
}

}  // namespace

std::vector<AdschedulerElement> buildLoop(const std::vector<AdschedulerElement>& jobs,
                                          const std::vector<AdschedulerElement>& fillers, Random& random, long loops,
                                          double loopLength, TimePoint now) {
  std::map<std::string, Collection> categories;
  auto add = [&](const std::shared_ptr<OrderPosition>& position, std::size_t rank) {
    // Each play takes its own draw here, so the order in which plays are added decides which draw
    // each one gets.
    AdschedulerElement play(position, random.draw(), rank);
    auto& category = categories[position->categoryId];
    category.name = position->categoryId;
    category.elements.push_back(std::move(play));
  };

  // (a) The jobs' plays: their bookings spread over the day's loops, at least one each.
  for (const auto& job : jobs) {
    // Whole plays only: 250 bookings over 100 loops give 2 plays in the loop, 199 give 1, and 30
    // give 0, raised to 1 below. The max keeps a loop count of 0 from dividing.
    long plays = static_cast<long>(job.position->impressions / std::max(1L, loops));
    if (plays < 2) plays = 1;
    for (long i = 0; i < plays; ++i) add(job.position, job.rank);
  }

  double free = loopLength - plannedDuration(categories);
  if (free < 0) {
    DDLogCloud("loop is overbooked by " + decimalText(-free) + " seconds. This may cause unwanted behavior",
               LogLevel::notice);
  }
  // (b) Fillers in rounds, each at most once a round, while one fits.
  bool added = true;
  // Ends with the first round that adds nothing. With 25 s free and fillers of 10 s and 4 s, the
  // first round leaves 11, the second takes the 10 and leaves 1, and the third adds nothing.
  while (free > 0 && !fillers.empty() && added) {
    added = false;
    for (const auto& filler : fillers) {
      if (filler.position->mediaDuration > free) continue;
      add(filler.position, filler.rank);
      free -= filler.position->mediaDuration;
      added = true;
    }
  }
  if (free / loopLength > 0.25) {
    DDLogCloud(decimalText(free / loopLength * 100) + " percent of loop left empty after adding jobs (" +
                   std::to_string(jobs.size()) + ") and fillers (" + std::to_string(fillers.size()) +
                   "); consider adding more",
               LogLevel::notice);
  }
  // (c) What is left: image fills of 5 s and a shorter last one.
  while (free > 0) {
    // 12 s left become fills of 5, 5 and 2 s, which brings free to zero.
    auto fill = makePlaceholderPosition(std::min(free, kImageFillSeconds), now);
    free -= fill->mediaDuration;
    add(fill, std::numeric_limits<std::size_t>::max());
  }
  if (categories.empty()) return {};

  // The largest category first; of equal ones, the name first in text order.
  std::vector<Collection*> ordered;
  for (auto& [name, collection] : categories) ordered.push_back(&collection);
  std::stable_sort(ordered.begin(), ordered.end(), [](const Collection* a, const Collection* b) {
    if (a->elements.size() != b->elements.size()) return a->elements.size() > b->elements.size();
    return a->name < b->name;
  });
  // (d) A draw per category, its plays in the order of their draws.
  for (Collection* category : ordered) {
    category->random = random.draw();
    sortByDraw(category->elements);
  }
  // (e) The largest category's plays open one slot each.
  std::vector<Collection> slots;
  slots.reserve(ordered.front()->elements.size());
  for (std::size_t i = 0; i < ordered.front()->elements.size(); ++i) {
    Collection slot{std::to_string(i), {ordered.front()->elements[i]}, random.draw()};
    slots.push_back(std::move(slot));
  }
  std::vector<Collection*> others(ordered.begin() + 1, ordered.end());
  sortByRandom(others);
  std::size_t index = 0;
  long wraps = 0;
  // No category has more plays than there are slots, so dealing them one slot after another never
  // puts two plays of a category into the same slot.
  for (Collection* category : others) {
    for (auto& play : category->elements) {
      slots[index].elements.push_back(std::move(play));
      if (index == slots.size() - 1) {
        index = 0;
        ++wraps;
      } else {
        ++index;
      }
    }
  }
  // Without a wrap the other plays did not reach the last slot: with 4 slots and 3 other plays,
  // that slot holds the largest category alone and borders on another slot's opening play of the
  // same category.
  if (others.empty() || wraps == 0) {
    DDLogCloud(
        "loops for adschedule is unevenly filled, was unable to create loop without two elements of same category "
        "next to each other",
        LogLevel::notice);
  }
  // Slots move as a whole, so the play order inside each one survives the shuffle.
  std::vector<Collection*> slotOrder;
  for (auto& slot : slots) slotOrder.push_back(&slot);
  sortByRandom(slotOrder);
  std::vector<AdschedulerElement> loop;
  for (Collection* slot : slotOrder)
    for (auto& play : slot->elements) loop.push_back(std::move(play));
  return loop;
}

}  // namespace oblanto
