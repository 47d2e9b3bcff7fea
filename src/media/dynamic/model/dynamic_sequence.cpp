/*
 * Works out how a dynamic component walks its list: the order of play, the seconds an element
 * shows, and the step forward or back to one that is playable now. No state is kept between calls,
 * so the caller holds the list and the index. When a forward step returns a redrawn list, its
 * index counts in that list and not in the old one.
 */
#include "media/dynamic/model/dynamic_sequence.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/text.h"
#include "content/model/media_file_data_type.h"
#include "playlist/model/content/data_type.h"

namespace oblanto {
DynamicElements dynamicPlayOrder(ComponentPlaylistController& list, bool random, TimePoint now, const TimeZone& zone,
                                 const RandomBelow& draw) {
  if (random) return list.nextElement(now, zone, draw);
  DynamicElements elements = list.currentElement(now, zone);
  // Elements without file data get the empty key and so sort to the front.
  auto key = [](const ComponentPlaylistElementPtr& e) {
    return e && e->file && e->file->fileData ? lowerAscii(e->file->fileData->originalname) : std::string();
  };
  std::stable_sort(elements.begin(), elements.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return elements;
}

double dynamicTransitionSeconds(const DataType* data) {
  if (data == nullptr || !data->transition()) return kDynamicTransitionSeconds;
  if (data->transition()->type && *data->transition()->type == animationType::noAnimation) return 0;
  const auto d = data->transition()->duration;
  // A missing, infinite or NaN duration falls back to the default.
  return d && std::isfinite(*d) ? *d : kDynamicTransitionSeconds;
}

double dynamicElementSeconds(double duration, int index, int count, bool continuous, double transitionSeconds) {
  // With three elements of 10 seconds and a transition of 0.5, indexes 0 and 1 give 9.5 and index
  // 2 gives 10; in a continuous list index 2 gives 9.5 too.
  if (index < count - 1 || continuous) return duration - transitionSeconds;
  return duration;
}

DynamicStep dynamicNext(const DynamicElements& elements, int index, bool continuous, TimePoint now,
                        const TimeZone& zone, const std::function<DynamicElements()>& redraw) {
  DynamicStep step;
  const DynamicElements* list = &elements;
  // The list may be empty or replaced since the index was set: it is never read outside.
  int count = static_cast<int>(list->size());
  // -1 stands before the first element. In a list of three, an index of 7 becomes 2 and counts as
  // the last.
  int i = std::clamp(index, -1, std::max(count - 1, -1));
  bool wrapped = false;
  while (count > 0) {
    const int last = count - 1;
    if (i >= last) {
      if (wrapped || !continuous) break;
      if (redraw) {
        // redrawn stays set even if nothing in the new list turns out playable; index is then
        // empty.
        step.redrawn = redraw();
        list = &*step.redrawn;
        count = static_cast<int>(list->size());
        if (count == 0) break;
      }
      i = 0;
      // The second pass covers the whole list, the starting element included, so a single playable
      // element can follow itself. Reaching the end again stops the loop.
      wrapped = true;
    } else {
      ++i;
    }
    if ((*list)[static_cast<std::size_t>(i)]->isPlayable(now, zone)) {
      step.index = i;
      return step;
    }
  }
  return step;
}

int dynamicPrevious(const DynamicElements& elements, int index, TimePoint now, const TimeZone& zone) {
  const int count = static_cast<int>(elements.size());
  // The upper bound is count and not count - 1, so an index past the end steps back onto the last
  // element. From 0 or -1 the walk wraps at once.
  int i = std::clamp(index, -1, count);
  bool wrapped = false;
  while (count > 0) {
    if (i < 1) {
      if (wrapped) return -1;
      i = count;
      wrapped = true;
    }
    --i;
    if (elements[static_cast<std::size_t>(i)]->isPlayable(now, zone)) return i;
  }
  return -1;
}

}  // namespace oblanto
