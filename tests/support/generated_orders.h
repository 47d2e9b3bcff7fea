#pragma once

// Order files made up for the auto-distributed tests and the day-plan benchmark: XML text of the
// order file, decoded as the player decodes it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ads/model/order_positions.h"
#include "base/number_text.h"

namespace oblanto::testing {

struct OrderItem {
  OrderItem() = default;
  OrderItem(std::string id, std::string orderType, std::string categoryId, double mediaDuration = 5,
            long impressions = 1, long priority = 0, std::string timeslotFrom = "00:00",
            std::string timeslotTo = "23:59")
      : id(std::move(id)),
        orderType(std::move(orderType)),
        categoryId(std::move(categoryId)),
        mediaDuration(mediaDuration),
        impressions(impressions),
        priority(priority),
        timeslotFrom(std::move(timeslotFrom)),
        timeslotTo(std::move(timeslotTo)) {}

  std::string id;
  std::string orderType;  // "order", "news", "filler"
  std::string categoryId;
  double mediaDuration = 5;
  long impressions = 1;
  long priority = 0;
  std::string timeslotFrom = "00:00";
  std::string timeslotTo = "23:59";
  long long dateFrom = 1735689600;  // 2025-01-01
  long long dateTo = 1767139200;    // 2025-12-31
  std::string weekdaysOff;          // e.g. "<sunday>false</sunday>"
};

inline std::string itemsText(const std::vector<OrderItem>& items) {
  std::string xml;
  for (const auto& i : items) {
    xml += "<item><id>" + i.id + "</id><orderId>o-" + i.id + "</orderId><orderType>" + i.orderType +
           "</orderType><mediaType>program</mediaType><mediaId>m-" + i.id + "</mediaId><mediaName>" + i.id +
           "</mediaName><campaignName>c-" + i.id + "</campaignName><categoryId>" + i.categoryId +
           "</categoryId><mediaDuration>" + formatFixed(i.mediaDuration, 6) + "</mediaDuration><impressions>" +
           std::to_string(i.impressions) + "</impressions><priority>" + std::to_string(i.priority) +
           "</priority><timeslotFrom>" + i.timeslotFrom + "</timeslotFrom><timeslotTo>" + i.timeslotTo +
           "</timeslotTo><dateFrom>" + std::to_string(i.dateFrom) + "</dateFrom><dateTo>" + std::to_string(i.dateTo) +
           "</dateTo><playergroupIds><id>pg</id></playergroupIds>" + i.weekdaysOff + "</item>";
  }
  return xml;
}

// An auto-distributed order file: the items right under the root.
inline std::string orderFileText(const std::vector<OrderItem>& items) {
  return "<orders>" + itemsText(items) + "</orders>";
}

// A broadcast-loops order file of the player group "pg", its loops of `loopMinutes` from 06:00 to 22:00.
inline std::string broadcastFileText(const std::vector<OrderItem>& items, int loopMinutes = 15) {
  return "<orders><algorithm>broadcastLoops</algorithm><orderpositions>" + itemsText(items) +
         "</orderpositions><playerGroups><playerGroup><id>pg</id><name>PG</name><dayFrom>06:00</dayFrom><dayTo>22:00"
         "</dayTo><loopDuration>" +
         std::to_string(loopMinutes) + "</loopDuration></playerGroup></playerGroups></orders>";
}

inline std::shared_ptr<const OrderPositions> decodedText(const std::string& xml, const TimeZone& zone) {
  auto decoded = decodeOrderPositions(xml, OrderFileContext{std::nullopt, zone});
  return std::make_shared<const OrderPositions>(std::move(decoded).value());
}

inline std::shared_ptr<const OrderPositions> decodedOrders(const std::vector<OrderItem>& items, const TimeZone& zone) {
  return decodedText(orderFileText(items), zone);
}

inline std::string hourText(int minutes) {
  // Room for any int: unoptimised, GCC cannot tell the hours stay below 100.
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
  return text;
}

// A day of `orders` orders of 5 s with two plays each, their slots of two hours spread over the
// day so that it is not overbooked, and `fillers` fillers of 5 s.
inline std::vector<OrderItem> spreadDay(int orders, int fillers) {
  std::vector<OrderItem> items;
  for (int i = 0; i < orders; ++i) {
    const int start = (i * 37) % (22 * 60);  // minutes
    items.push_back(OrderItem{"order" + std::to_string(i), "order", "cat" + std::to_string(i % 17), 5, 2, i % 3,
                              hourText(start), hourText(start + 120)});
  }
  for (int i = 0; i < fillers; ++i)
    items.push_back(OrderItem{"filler" + std::to_string(i), "filler", "fill" + std::to_string(i % 7), 5});
  return items;
}

// The orders of spreadDay booked so often that every slot is overbooked at every size: at any
// moment about an eleventh of the orders are in their slot, and together they ask for at least
// twice the plays of 5 s that fit into it (two plays each at the least).
inline std::vector<OrderItem> overbookedDay(int orders, int fillers) {
  auto items = spreadDay(orders, fillers);
  const double inSlot = orders * 120.0 / (22 * 60);
  const long impressions = std::max(2L, std::lround(2.0 * 7200 / 5 / inSlot));
  for (auto& item : items)
    if (item.orderType == "order") item.impressions = impressions;
  return items;
}

// What a 15-minute loop of 5 s spots holds: `orders` orders played once a loop (64 loops from
// 06:00 to 22:00) and ten fillers of 5 s.
inline std::vector<OrderItem> loopDay(int orders) {
  std::vector<OrderItem> items;
  for (int i = 0; i < orders; ++i)
    items.push_back(OrderItem{"order" + std::to_string(i), "order", "cat" + std::to_string(i % 13), 5, 64});
  for (int i = 0; i < 10; ++i)
    items.push_back(OrderItem{"filler" + std::to_string(i), "filler", "fill" + std::to_string(i % 4), 5});
  return items;
}

// A small order file of every kind, drawn from the seed: durations, bookings, slots, priorities,
// categories and weekdays of all sorts, some that cannot play on the day.
inline std::vector<OrderItem> randomDay(unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const double durations[] = {3, 5, 7.5, 10, 15, 30};
  const char* kinds[] = {"order", "order", "news", "filler", "filler"};
  const char* days[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
  std::vector<OrderItem> items;
  const int count = 3 + pick(20);
  for (int i = 0; i < count; ++i) {
    OrderItem item;
    item.id = "p" + std::to_string(i);
    item.orderType = kinds[pick(5)];
    item.categoryId = "c" + std::to_string(pick(4));
    item.mediaDuration = durations[pick(6)];
    item.impressions = pick(20);
    item.priority = pick(3);
    const int from = pick(20 * 60);
    item.timeslotFrom = hourText(from);
    item.timeslotTo = hourText(std::min(23 * 60 + 59, from + 30 + pick(8 * 60)));
    if (pick(10) == 0) item.timeslotTo = "";
    item.dateFrom = 1741564800LL + (pick(4) - 2) * 86400LL;
    item.dateTo = 1741564800LL + (pick(5) - 1) * 86400LL + pick(86400);
    if (item.dateTo < item.dateFrom) item.dateTo = item.dateFrom;
    for (const char* day : days)
      if (pick(6) == 0) item.weekdaysOff += std::string("<") + day + ">false</" + day + ">";
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace oblanto::testing
