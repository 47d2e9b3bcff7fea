/*
 * Answers weekday questions for a booking, builds the image-fill placeholder and takes chains of
 * alternate fillers apart in a loop instead of by recursion.
 */
#include "ads/model/order_position.h"

namespace oblanto {

OrderPosition::~OrderPosition() {
  // Each link gives up its successor before it is released. The walk ends at a link someone else
  // still holds, whose remaining chain stays with that holder.
  std::shared_ptr<OrderPosition> next = std::move(alternateFiller);
  while (next && next.use_count() == 1) next = std::move(next->alternateFiller);
}

bool OrderPosition::playsOnWeekday(int weekday) const {
  switch (weekday) {
    case 1: return sunday;
    case 2: return monday;
    case 3: return tuesday;
    case 4: return wednesday;
    case 5: return thursday;
    case 6: return friday;
    case 7: return saturday;
    default: return false;
  }
}

bool OrderPosition::playsOnAnyWeekday() const {
  return monday || tuesday || wednesday || thursday || friday || saturday || sunday;
}

// All placeholders share one id, so they compare equal whatever their length.
std::shared_ptr<OrderPosition> makePlaceholderPosition(double seconds, TimePoint now) {
  auto p = std::make_shared<OrderPosition>();
  p->mediaType = "media";
  p->realmediaType = "still_image";
  p->orderId = kImageFillId;
  p->mediaId = kImageFillId;
  p->id = kImageFillId;
  p->categoryId = "9999";
  p->mediaName = "Still Image";
  p->campaignName = "Füll-Content";
  p->mediaDuration = seconds;
  p->dateFrom = now;
  p->dateTo = now;
  return p;
}

}  // namespace oblanto
