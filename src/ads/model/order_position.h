#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/model/clock.h"

namespace oblanto {

// One booked order position of an order file: what plays, when and how often, for which display
// and player groups. Shared (the schedulers, the plan elements and the ad manager hold the same
// position); two positions are the same booking when their ids are equal.
struct OrderPosition {
  std::string mediaType;      // "program", "media", "adtag", "viooh"
  std::string realmediaType;  // the media file's kind as the library describes it; "" when none
  std::string orderId;
  std::optional<std::string> adtagUrl;
  double mediaDuration = 0;  // seconds of one play
  std::string mediaId;
  bool monday = false;
  bool tuesday = false;
  bool wednesday = false;
  bool thursday = false;
  bool friday = false;
  bool saturday = false;
  bool sunday = false;
  std::vector<std::string> displaygroupIds;
  std::vector<std::string> playergroupIds;
  double timeTotal = 0;
  TimePoint dateTo;
  TimePoint dateFrom;
  std::string categoryId;
  std::string timeslotFrom;
  std::string timeslotTo;
  std::string id;
  std::string partnerId;
  std::string mandantorId;
  double priceTotal = 0;
  std::string contentgroupId;
  std::string orderType;  // "filler", "order", "news", "entertainment"
  std::string mediaName;
  std::int64_t impressions = 0;
  std::string orderNumber;
  std::string customerNumber;
  std::string campaignName;
  std::int64_t priority = 0;
  std::optional<std::string> url;  // the media file (or the address its template renders to)
  std::optional<TimePoint> firstPlay;
  std::optional<TimePoint> lastPlay;
  bool preferMediaOverVast = false;
  std::shared_ptr<OrderPosition> alternateFiller;

  OrderPosition() = default;
  OrderPosition(const OrderPosition&) = default;
  OrderPosition& operator=(const OrderPosition&) = default;
  // Lets go of the chain of alternate fillers link by link, so a long chain never runs deep.
  ~OrderPosition();

  // The flag of a weekday, 1 Sunday ... 7 Saturday.
  bool playsOnWeekday(int weekday) const;
  bool playsOnAnyWeekday() const;

  bool operator==(const OrderPosition& other) const { return id == other.id; }
};

inline constexpr const char* kImageFillId = "IMAGEFILL";

// The image-fill placeholder of the given seconds: "IMAGEFILL", category "9999", every weekday
// off, its booking period the moment `now`.
std::shared_ptr<OrderPosition> makePlaceholderPosition(double seconds, TimePoint now);

}  // namespace oblanto

template <>
struct std::hash<oblanto::OrderPosition> {
  std::size_t operator()(const oblanto::OrderPosition& position) const noexcept {
    return std::hash<std::string>{}(position.id);
  }
};
