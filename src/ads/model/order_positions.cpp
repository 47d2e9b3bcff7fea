/*
 * Decodes an order file from XML into positions, player groups and fixed schedules. Text and file
 * input both end in decodeFile, which picks one of two layouts and hands each entry to its own
 * decoder. Faults have two weights: an entry whose values cannot be planned is dropped with a
 * notice and the rest stands, while a missing required key or an unreadable media description
 * gives up the whole file. Decoding also touches the disk, since media and adtag positions are
 * looked up in the content root.
 */
#include "ads/model/order_positions.h"

#include <cmath>
#include <limits>

#include "ads/model/media_lookup.h"
#include "ads/model/slot_time.h"
#include "base/logging/cloud_log.h"
#include "base/text.h"
#include "content/model/media_type.h"
#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/xml_document.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

// The 32-bit millisecond step a plan advances by.
constexpr double kLongestPlaySeconds = 2147483.647;
// 2000-01-01: a fixed schedule's day before it was written in seconds, not milliseconds.
constexpr double kEarliestScheduleDayMs = 946684800000.0;

// A number of seconds since 1970 as a moment; beyond what a moment holds, the nearest end.
TimePoint momentOfSeconds(double seconds) {
  using Rep = TimePoint::duration::rep;
  // The largest count, taken as nanoseconds, in seconds. The factor keeps a margin below it,
  // because a double near the end is too coarse to be sure the cast does not overflow.
  const double limit = static_cast<double>(std::numeric_limits<Rep>::max()) / 1e9 * 0.999;
  if (seconds >= limit) return TimePoint::max();
  if (seconds <= -limit) return TimePoint::min();
  return TimePoint{std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds))};
}

std::string text(const KeyedNode& node, const char* key) {
  return node.optional<std::string>(RecordKey(key)).value_or(std::string());
}

std::vector<std::string> texts(const KeyedNode& node, const char* key) {
  return node.optionalList<std::string>(RecordKey(key)).value_or(std::vector<std::string>{});
}

// The entries of a required wrapper: absent fails, empty is an empty list.
std::vector<XmlValue> requiredEntries(const KeyedNode& node, const char* key) {
  if (!node.findElement(RecordKey(key))) keyed_detail::failMissing(node.element(), key);
  return node.entries(RecordKey(key));
}

// Returns null to drop this position alone; a call to fail ends the whole file. The ids are read
// first so that the notices can name the position.
std::shared_ptr<OrderPosition> decodePosition(const XmlValue& value, const OrderFileContext& context) {
  const KeyedNode node = value.keyed();
  auto p = std::make_shared<OrderPosition>();
  p->mediaType = text(node, "mediaType");
  p->contentgroupId = text(node, "contentgroupId");
  p->mediaId = text(node, "mediaId");
  p->orderId = text(node, "orderId");
  p->id = text(node, "id");  // none: "", one identity shared by every position without one
  if (p->mediaType == "media" || p->mediaType == "adtag") {
    // The id names the description file: one plain name, or the position plays nothing. Without
    // one it has no media of its own: an ad tag still plays its tag.
    if (!p->mediaId.empty() && !MediaType::isPlainFileName(p->mediaId)) {
      DDLogCloud("order position " + p->id + " names media that is not a file name: dropped", LogLevel::notice);
      return nullptr;
    }
    std::string error;
    if (!lookUpMedia(*p, context.contentRoot, error)) fail(DecodingError::Kind::dataCorrupted, value.path(), error);
  }
  // A missing duration reads as 0 and, like a negative one, is planned as one second; 0.0005 also
  // becomes 1 s, while 0.001 stays.
  const double duration = node.optional<double>("mediaDuration").value_or(0);
  if (!std::isfinite(duration) || duration >= kLongestPlaySeconds) {
    DDLogCloud("order position " + p->id + " has a mediaDuration that cannot be planned: dropped", LogLevel::notice);
    return nullptr;
  }
  // Less than a millisecond is no play.
  p->mediaDuration = duration < 0.001 ? 1.0 : duration;
  p->adtagUrl = node.optional<std::string>("adtagUrl");
  p->preferMediaOverVast = node.optional<bool>("preferMediaOverVast").value_or(false);
  // A weekday left out counts as a playing day, the opposite of the struct's default, so a
  // position naming none plays all week.
  p->monday = node.optional<bool>("monday").value_or(true);
  p->tuesday = node.optional<bool>("tuesday").value_or(true);
  p->wednesday = node.optional<bool>("wednesday").value_or(true);
  p->thursday = node.optional<bool>("thursday").value_or(true);
  p->friday = node.optional<bool>("friday").value_or(true);
  p->saturday = node.optional<bool>("saturday").value_or(true);
  p->sunday = node.optional<bool>("sunday").value_or(true);
  p->displaygroupIds = texts(node, "displaygroupIds");
  p->playergroupIds = texts(node, "playergroupIds");
  p->timeTotal = node.optional<double>("timeTotal").value_or(0);
  const auto dateTo = node.optional<double>("dateTo");
  if (dateTo && !std::isnan(*dateTo)) {
    p->dateTo = momentOfSeconds(*dateTo);
  } else {
    p->dateTo = TimePoint::min();  // the distant past: the booking has ended
    DDLogCloud("order " + p->orderId + " with id " + p->id + " has no valid DateTo", LogLevel::notice);
  }
  double from = node.optional<double>("dateFrom").value_or(0);
  if (std::isnan(from)) from = 0;
  // Cut back to midnight GMT: 90000 less its remainder 3600 gives 86400. A missing start reads as
  // 0, the beginning of 1970.
  p->dateFrom = momentOfSeconds(from - std::fmod(from, 86400.0));
  // The start was cut to midnight first, so an end of 86400 with a start of 90000 is kept. A
  // position without dateTo skips this check and stays, as a booking that has ended.
  if (dateTo && p->dateTo < p->dateFrom) {
    DDLogCloud("order position " + p->id + " ends before it starts: dropped", LogLevel::notice);
    return nullptr;
  }
  p->categoryId = node.attempt<std::string>("categoryId").value_or(std::string());
  p->timeslotFrom = text(node, "timeslotFrom");
  p->timeslotTo = text(node, "timeslotTo");
  p->partnerId = text(node, "partnerId");
  p->mandantorId = text(node, "mandantorId");
  p->priceTotal = node.optional<double>("priceTotal").value_or(0);
  p->orderType = text(node, "orderType");
  p->mediaName = text(node, "mediaName");
  p->impressions = node.optional<std::int64_t>("impressions").value_or(1);
  p->orderNumber = text(node, "orderNumber");
  p->customerNumber = text(node, "customerNumber");
  p->campaignName = text(node, "campaignName");
  p->priority = node.optional<std::int64_t>("priority").value_or(0);
  // The booking dates are midnights of GMT: both plays are taken on their GMT calendar date.
  p->firstPlay = dateForTime(p->timeslotFrom, p->dateFrom, true, context.zone, &p->mediaName);
  p->lastPlay = dateForTime(p->timeslotTo, p->dateTo, true, context.zone, &p->mediaName);
  return p;
}

std::optional<PlayerGroup> decodePlayerGroup(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  PlayerGroup g;
  // All five keys must be there; a missing one fails the file. A loop length that is zero,
  // negative or not finite drops the group alone.
  g.loopDuration = node.require<double>("loopDuration");
  g.dayTo = node.require<std::string>("dayTo");
  g.dayFrom = node.require<std::string>("dayFrom");
  g.id = node.require<std::string>("id");
  g.name = node.require<std::string>("name");
  if (!std::isfinite(g.loopDuration) || g.loopDuration <= 0) {
    DDLogCloud("playergroup " + g.id + " has a loopDuration that cannot be planned: dropped", LogLevel::notice);
    return std::nullopt;
  }
  return g;
}

FixedSpot decodeSpot(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  FixedSpot s;
  s.mediaId = node.require<std::string>("mediaId");
  s.mediaType = node.require<std::string>("mediaType");
  s.orderpositionId = node.optional<std::string>("orderpositionId");
  s.mediaDuration = node.optional<double>("mediaDuration");
  // An unusable duration is cleared and the spot kept, so the loop still has its spots in their
  // order.
  if (s.mediaDuration && (!std::isfinite(*s.mediaDuration) || *s.mediaDuration >= kLongestPlaySeconds))
    s.mediaDuration.reset();
  return s;
}

std::optional<FixedSchedule> decodeFixedSchedule(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  FixedSchedule f;
  const double day = node.optional<double>("day").value_or(0);
  f.playergroup = node.require<std::string>("playergroup");
  // Spots are decoded before the day is checked, so a broken spot fails the file even in a
  // schedule that would be dropped.
  for (const auto& spot : requiredEntries(node, "spots")) f.spots.push_back(decodeSpot(spot));
  // Written as a negation so that NaN is dropped too, as is a missing day, read as 0. A day in
  // seconds such as 1700000000 falls far below the bound; 1700000000000 passes and becomes
  // 1700000000 s.
  if (!(day >= kEarliestScheduleDayMs)) {
    DDLogCloud("fixed schedule of playergroup " + f.playergroup + " is dated before 2000 (" + decimalText(day) +
                   " is no day in milliseconds): dropped",
               LogLevel::notice);
    return std::nullopt;
  }
  f.day = momentOfSeconds(day / 1000.0);
  return f;
}

OrderPositions decodeFile(const XmlValue& root, const OrderFileContext& context) {
  const KeyedNode node = root.keyed();
  OrderPositions file;
  const auto algorithm = node.optional<std::string>("algorithm");
  std::vector<XmlValue> items;
  // The algorithm key decides the layout: with it the positions lie in an orderpositions wrapper
  // that must exist, without it they are repeated item elements of the root and the algorithm is
  // autoDistributed.
  if (algorithm) {
    file.algorithm = *algorithm;
    items = requiredEntries(node, "orderpositions");
  } else {
    file.algorithm = "autoDistributed";
    items = node.repeatedElements("item");
  }
  for (const auto& item : items) {
    // Dropped positions leave no gap, and the others keep the file's order.
    if (auto position = decodePosition(item, context)) file.item.push_back(std::move(position));
  }
  // Unlike orderpositions, this wrapper and the next may be absent, which leaves their lists
  // empty.
  if (node.findElement("playerGroups")) {
    for (const auto& entry : node.entries("playerGroups")) {
      if (auto group = decodePlayerGroup(entry)) file.playerGroups.push_back(std::move(*group));
    }
  }
  if (node.findElement("fixedSchedules")) {
    for (const auto& entry : node.entries("fixedSchedules")) {
      if (auto schedule = decodeFixedSchedule(entry)) file.fixedSchedules.push_back(std::move(*schedule));
    }
  }
  return file;
}

}  // namespace

Decoded<OrderPositions> decodeOrderPositions(std::string_view text, const OrderFileContext& context) {
  return decodeCatching([&] { return decodeFile(XmlDocument::parse(text).root(), context); });
}

Decoded<OrderPositions> readOrderFile(const fs::path& file, const OrderFileContext& context) {
  std::error_code ec;
  // The size is checked before anything is loaded, so an oversized file costs no parsing. A file
  // of exactly the limit is read.
  const auto size = fs::file_size(file, ec);
  if (ec) return PlaylistError(DecodingError{DecodingError::Kind::dataCorrupted, {}, "the file cannot be read"});
  if (size > kMaxOrderFileSize)
    return PlaylistError(DecodingError{DecodingError::Kind::dataCorrupted, {}, "the file is larger than 4 MiB"});
  return decodeCatching([&] { return decodeFile(XmlDocument::load(file).root(), context); });
}

}  // namespace oblanto
