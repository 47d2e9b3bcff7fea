/*
 * Turns the JSON document of a remote playlist into lists of items with schedules, writes that
 * state back as JSON, and builds the elements playback uses for one day. RemotePlaylist::parse
 * hands the document to read, which rewrites the keys once and then descends through lists and
 * items to their schedules, so the inner readers expect camel-case keys. Items are held by shared
 * pointer: url and ready changed on one obtained from allItems show up in the next
 * makeRemotePlaylistElements and write. An item whose ready is false yields no element.
 */
#include "ads/model/remote_playlist.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/logging/cloud_log.h"
#include "base/model/date_formatter.h"
#include "base/text.h"

namespace oblanto {
namespace {

using nlohmann::json;

constexpr const char* kDefaultDateFormat = "yyyy-MM-dd'T'HH:mm:ss.SSS";
// Dates this far from 1970 have no text: seconds past the year 5000 say nothing a player can use.
constexpr double kLatestSeconds = 95'617'584'000.0;

// What a present member of the wrong type does: fails throws, and as nothing here catches that
// error the whole document is refused; ignored treats the member as absent.
enum class OnWrongType { fails, ignored };

// A JSON null counts as absent, so the typed readers below need no null case. The pointer refers
// into the object and must not outlive it.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] void wrong(const char* key, const char* type) {
  throw RemotePlaylistError(std::string("the member \"") + key + "\" is not " + type);
}

std::optional<std::string> memberText(const json& object, const char* key, OnWrongType rule) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  if (rule == OnWrongType::fails) wrong(key, "a text");
  return std::nullopt;
}

std::optional<bool> flag(const json& object, const char* key, OnWrongType rule) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  if (rule == OnWrongType::fails) wrong(key, "a truth value");
  return std::nullopt;
}

// Has no lenient form: a duration or start sent as the text "10" refuses the document.
std::optional<double> number(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrong(key, "a number");
  return v->get<double>();
}

const json* objectMember(const json& object, const char* key) {
  const json* v = member(object, key);
  if (v && !v->is_object()) wrong(key, "an object");
  return v;
}

const json* arrayMember(const json& object, const char* key) {
  const json* v = member(object, key);
  if (v && !v->is_array()) wrong(key, "a list");
  return v;
}

// A list of texts; the default when absent or of any other type.
std::vector<std::string> requestList(const json& object, const char* key) {
  // An empty list stays empty, while an absent one becomes a list of one empty text. A single
  // element that is not a text discards the others too.
  const json* v = member(object, key);
  if (!v || !v->is_array()) return {""};
  std::vector<std::string> out;
  for (const auto& e : *v) {
    if (!e.is_string()) return {""};
    out.push_back(e.get<std::string>());
  }
  return out;
}

// A date pattern of the server's own, in the pattern language of the formatter the format comes
// from: the player's locale and zone, the whole text must match.
class CustomDateFormat {
 public:
  // None for a pattern ICU rejects; readBound then leaves bounds given as texts unset instead of
  // failing.
  static std::optional<CustomDateFormat> make(const std::string& pattern, const TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_shared<icu::SimpleDateFormat>(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))), status);
    if (U_FAILURE(status)) return std::nullopt;
    // ICU is lenient by default and would roll a date such as 32 January over into February.
    format->setLenient(false);
    // Without a zone name the format keeps ICU's default zone. adoptTimeZone takes ownership of
    // the raw pointer createTimeZone returns.
    if (!zone.name().empty())
      format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.name())));
    return CustomDateFormat(std::move(format));
  }
  std::optional<double> parse(const std::string& text) const {
    const icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate date = format_->parse(s, position);
    // ICU stops quietly at the first character it cannot use, so the end position is compared as
    // well: with "yyyy-MM-dd", the text "2024-01-01x" is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != s.length()) return std::nullopt;
    // UDate counts milliseconds, the schedules count seconds.
    return date / 1000.0;
  }

 private:
  explicit CustomDateFormat(std::shared_ptr<icu::SimpleDateFormat> f) : format_(std::move(f)) {}
  // Shared because the class is copied in and out of optionals; copies use the same ICU object.
  std::shared_ptr<icu::SimpleDateFormat> format_;
};

std::optional<std::string> dateText(double seconds, const DateFormatter& formatter) {
  // Tested before the conversion, since llround has no defined result for NaN, infinity or a value
  // beyond its range.
  if (!std::isfinite(seconds) || std::fabs(seconds) > kLatestSeconds) return std::nullopt;
  return formatter.format(TimePoint(std::chrono::milliseconds(std::llround(seconds * 1000))));
}

// The multiplier is sent as a text; a JSON number here is ignored and gives 1.
double multiplierOf(const json& object) {
  const auto t = memberText(object, "multiplier", OnWrongType::ignored);
  if (!t) return 1.0;
  double value = 0;
  const char* first = t->data();
  const char* last = t->data() + t->size();
  auto [end, ec] = std::from_chars(first, last, value);
  // from_chars accepts a valid beginning and also "inf" and "nan", hence the checks of the end and
  // of finiteness. "0.001" is taken, while "0.001s" falls back to 1.
  if (ec != std::errc() || end != last || !std::isfinite(value)) return 1.0;
  return value;
}

// One side of the validity: the number (times the multiplier), else the text in the custom format.
void readBound(const json& object, const char* numberKey, const char* textKey, double multiplier,
               const std::optional<CustomDateFormat>& custom, const DateFormatter& formatter,
               std::optional<double>& seconds, std::optional<std::string>& shown) {
  // A number wins over the text, and only the number is multiplied: 1700000000000 with a
  // multiplier of 0.001 becomes 1700000000 seconds. If it lies too far from 1970, the seconds are
  // kept but their text stays absent.
  if (auto n = number(object, numberKey)) {
    seconds = *n * multiplier;
    shown = dateText(*seconds, formatter);
    return;
  }
  const auto t = memberText(object, textKey, OnWrongType::ignored);
  // A text is read only by the server's own pattern; without a usable one the bound stays open, as
  // it does when the text does not match.
  if (!t || !custom) return;
  if (auto parsed = custom->parse(*t)) {
    seconds = *parsed;
    shown = dateText(*parsed, formatter);
  }
}

// Recurses through objects and lists, changing keys but not values. Two keys may fall together:
// with both "newFileName" and "new_file_name" present, the underscore form sorts later and
// overwrites the other.
json camelCased(const json& value) {
  if (value.is_object()) {
    json out = json::object();
    for (const auto& [key, v] : value.items()) out[camelCaseKey(key)] = camelCased(v);
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const auto& v : value) out.push_back(camelCased(v));
    return out;
  }
  return value;
}

std::vector<std::shared_ptr<RemoteItemList>> readLists(const json& list, const TimeZone& zone) {
  std::vector<std::shared_ptr<RemoteItemList>> out;
  for (const auto& e : list) {
    if (!e.is_object()) throw RemotePlaylistError("a playlist is not an object");
    out.push_back(RemoteItemList::read(e, zone));
  }
  return out;
}

// Leaves an absent value out of the output rather than writing null.
template <typename T>
void put(nlohmann::ordered_json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

nlohmann::ordered_json writeLists(const std::vector<std::shared_ptr<RemoteItemList>>& lists) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& l : lists) out.push_back(l->write());
  return out;
}

constexpr const char* kWeekdayNames[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

// No schedule, no weekdays or an empty weekday list means no restriction. With weekdays {2, 3},
// Sunday (1) is excluded and Monday (2) is not.
bool excludes(const std::optional<RemoteSchedule>& schedule, long long weekday) {
  if (!schedule || !schedule->weekdays || schedule->weekdays->empty()) return false;
  const auto& days = *schedule->weekdays;
  return std::find(days.begin(), days.end(), weekday) == days.end();
}

}  // namespace

// "new_file_name" becomes "newFileName". Adjacent underscores act as one, a leading one raises the
// first letter ("_id" gives "Id"), and a trailing one just disappears.
std::string camelCaseKey(const std::string& key) {
  if (key.find('_') == std::string::npos) return key;
  std::string out;
  bool upper = false;
  for (char c : key) {
    if (c == '_') {
      upper = true;
      continue;
    }
    if (upper) c = upperAscii(c);
    upper = false;
    out.push_back(c);
  }
  return out;
}

std::optional<std::string> weekdayName(long long weekday) {
  if (weekday < 1 || weekday > 7) return std::nullopt;
  return kWeekdayNames[weekday - 1];
}

// The order of steps counts: pattern and multiplier must be known before the bounds are read, and
// the weekday numbers before the names, which are checked against them.
RemoteSchedule RemoteSchedule::read(const json& object, const TimeZone& zone) {
  RemoteSchedule s;
  std::optional<CustomDateFormat> custom;
  if (auto pattern = memberText(object, "customDateStringFormatter", OnWrongType::ignored))
    custom = CustomDateFormat::make(*pattern, zone);
  const DateFormatter formatter(kDefaultDateFormat, std::nullopt, zone);
  const double multiplier = multiplierOf(object);
  readBound(object, "start", "startString", multiplier, custom, formatter, s.start, s.validFrom);
  readBound(object, "end", "endString", multiplier, custom, formatter, s.end, s.validTo);
  s.hash = memberText(object, "hash", OnWrongType::fails);
  long long conversion = 0;
  // Anything but a whole number means no shift. The clamps here and on each day keep the sum below
  // far from overflow.
  if (const json* c = member(object, "weekdayNumberConversion"); c && c->is_number_integer())
    conversion = std::clamp<long long>(c->get<long long>(), -1'000'000, 1'000'000);
  if (const json* days = arrayMember(object, "weekday")) {
    std::vector<long long> shifted;
    for (const auto& d : *days) {
      if (!d.is_number_integer()) wrong("weekday", "a list of whole numbers");
      long long n = std::clamp<long long>(d.get<long long>(), -1'000'000'000, 1'000'000'000) + conversion;
      // Shifts by one week at most. A server counting Monday as 1 and Sunday as 7 sends a
      // conversion of 1: its Sunday becomes 8, then 1. A number still outside 1 to 7 stays in the
      // list but gets no name below.
      if (n < 1) n += 7;
      else if (n > 7) n -= 7;
      shifted.push_back(n);
    }
    s.weekdays = std::move(shifted);
  }
  // Names that are sent take precedence over the numbers, and are kept exactly as sent, unknown
  // ones included; an unknown name only adds no number.
  if (const json* names = arrayMember(object, "weekdayNames")) {
    std::vector<std::string> read;
    std::vector<long long> numbers;
    for (const auto& n : *names) {
      if (!n.is_string()) wrong("weekdayNames", "a list of texts");
      const std::string name = n.get<std::string>();
      read.push_back(name);
      // Matching ignores ASCII case, so "Monday" and "MONDAY" both give 2.
      const std::string lower = lowerAscii(name);
      const auto* found = std::find(std::begin(kWeekdayNames), std::end(kWeekdayNames), lower);
      if (found == std::end(kWeekdayNames)) {
        DDLogCloud("Invalid Weekday in schedule: " + name, LogLevel::notice);
        continue;
      }
      numbers.push_back(found - std::begin(kWeekdayNames) + 1);
    }
    // Sorted copies are compared so that a mere difference in order leaves the numbers as sent. If
    // the days differ, the names decide: weekday [2, 3] with the names ["Monday"] ends as {2}.
    auto sortedNumbers = numbers;
    std::sort(sortedNumbers.begin(), sortedNumbers.end());
    auto sortedDays = s.weekdays.value_or(std::vector<long long>{});
    std::sort(sortedDays.begin(), sortedDays.end());
    if (sortedNumbers != sortedDays) s.weekdays = std::move(numbers);
    s.weekdayNames = std::move(read);
  } else {
    // Without names they are derived from the numbers. With no numbers either, the result is an
    // empty list rather than an absent one, so write() still puts out "weekdayNames".
    std::vector<std::string> named;
    for (long long d : s.weekdays.value_or(std::vector<long long>{})) {
      if (auto n = weekdayName(d)) {
        named.push_back(*n);
      } else {
        DDLogCloud("Invalid Weekday in schedule: " + std::to_string(d), LogLevel::notice);
      }
    }
    s.weekdayNames = std::move(named);
  }
  s.dailyStart = memberText(object, "dailyStart", OnWrongType::fails);
  s.dailyEnd = memberText(object, "dailyEnd", OnWrongType::fails);
  return s;
}

// Writes the values after conversion: bounds in seconds and shifted weekdays, with neither
// multiplier nor weekday conversion, so reading the result does not apply them twice. The texts
// validFrom and validTo are left out, as read() forms them anew from the numbers.
nlohmann::ordered_json RemoteSchedule::write() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  put(out, "start", start);
  put(out, "end", end);
  put(out, "hash", hash);
  put(out, "dailyStart", dailyStart);
  put(out, "dailyEnd", dailyEnd);
  put(out, "weekday", weekdays);
  put(out, "weekdayNames", weekdayNames);
  return out;
}

std::shared_ptr<RemoteItem> RemoteItem::read(const json& object, const TimeZone& zone) {
  auto item = std::make_shared<RemoteItem>();
  item->name = memberText(object, "name", OnWrongType::fails);
  item->id = memberText(object, "id", OnWrongType::ignored);
  item->hash = memberText(object, "hash", OnWrongType::ignored);
  // The id stands in for a missing hash, and below for a missing file name. Both must come after
  // the id is read.
  if (!item->hash) item->hash = item->id;
  item->download = flag(object, "download", OnWrongType::ignored).value_or(true);
  item->newFileName = memberText(object, "newFileName", OnWrongType::ignored);
  if (!item->newFileName) item->newFileName = item->id;
  item->downloadURL = memberText(object, "downloadURL", OnWrongType::ignored);
  item->url = memberText(object, "url", OnWrongType::ignored).value_or("");
  item->ready = flag(object, "ready", OnWrongType::fails).value_or(false);
  item->duration = number(object, "duration");
  if (const json* s = objectMember(object, "schedule")) item->schedule = RemoteSchedule::read(*s, zone);
  // A missing type leaves NONE, while a text naming no known kind refuses the whole document.
  if (const json* t = member(object, "type")) {
    if (!t->is_string()) wrong("type", "a media kind");
    auto kind = mediaTypeFromString(t->get<std::string>());
    if (!kind) throw RemotePlaylistError("the media kind \"" + t->get<std::string>() + "\" is none of the five");
    item->type = *kind;
  }
  // Only logged: the item stays in its list. A missing duration is replaced when elements() builds
  // the element, and a download address is expected only of items to be downloaded.
  if (!item->duration || (item->download && !item->downloadURL))
    DDLogCloud("item is missing important data: Oblanto.RemoteItem", LogLevel::notice);
  return item;
}

nlohmann::ordered_json RemoteItem::write() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  put(out, "hash", hash);
  put(out, "name", name);
  put(out, "id", id);
  out["download"] = download;
  out["ready"] = ready;
  out["url"] = url;
  put(out, "downloadURL", downloadURL);
  put(out, "duration", duration);
  if (schedule) out["schedule"] = schedule->write();
  out["type"] = std::string(toString(type));
  put(out, "newFileName", newFileName);
  return out;
}

// Absent members are left out instead of being set to an empty text. The address itself, url and
// the ready state are not offered to the template.
json RemoteItem::templateValues() const {
  json out = json::object();
  if (hash) out["hash"] = *hash;
  if (name) out["name"] = *name;
  if (id) out["id"] = *id;
  if (duration) out["duration"] = *duration;
  out["type"] = std::string(toString(type));
  if (newFileName) out["newFileName"] = *newFileName;
  return out;
}

std::shared_ptr<RemoteItemList> RemoteItemList::read(const json& object, const TimeZone& zone) {
  auto list = std::make_shared<RemoteItemList>();
  list->hash = memberText(object, "hash", OnWrongType::fails);
  list->title = memberText(object, "title", OnWrongType::fails);
  list->id = memberText(object, "id", OnWrongType::fails);
  // An absent "items" and an empty one stay distinct, and write() keeps the difference. One
  // unreadable item fails the list and with it the document.
  if (const json* items = arrayMember(object, "items")) {
    std::vector<RemoteItemPtr> read;
    for (const auto& i : *items) {
      if (!i.is_object()) throw RemotePlaylistError("an item is not an object");
      read.push_back(RemoteItem::read(i, zone));
    }
    list->items = std::move(read);
  }
  if (const json* s = objectMember(object, "schedule")) list->schedule = RemoteSchedule::read(*s, zone);
  return list;
}

nlohmann::ordered_json RemoteItemList::write() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  put(out, "hash", hash);
  put(out, "title", title);
  put(out, "id", id);
  if (items) {
    out["items"] = nlohmann::ordered_json::array();
    for (const auto& i : *items) out["items"].push_back(i->write());
  }
  if (schedule) out["schedule"] = schedule->write();
  return out;
}

// Checks weekdays and readiness but not the dates: an item outside its validity still yields an
// element, which carries the bounds as texts in its file data.
std::vector<ComponentPlaylistElementPtr> RemoteItemList::elements(long long weekday) const {
  std::vector<ComponentPlaylistElementPtr> out;
  if (!items || excludes(schedule, weekday)) return out;
  const std::string listFrom = schedule ? schedule->validFrom.value_or("") : "";
  const std::string listTo = schedule ? schedule->validTo.value_or("") : "";
  const bool hasListStart = schedule && schedule->start;
  const double listStart = hasListStart ? *schedule->start : 0;
  const bool hasListEnd = schedule && schedule->end;
  const double listEnd = hasListEnd ? *schedule->end : 0;
  for (const auto& item : *items) {
    // The name falls back to the url and then to a fixed word; it also serves as the file's id and
    // the element's title.
    const std::string shownName = item->name ? *item->name : !item->url.empty() ? item->url : "fillername";
    if (!item->ready || excludes(item->schedule, weekday)) continue;
    std::string validFrom = listFrom;
    std::string validTo = listTo;
    if (item->schedule && item->schedule->validFrom && !item->schedule->validFrom->empty()) {
      const double start = item->schedule->start.value_or(0);
      // The item can only narrow the list's validity. With a list start of 100, an item start of
      // 200 replaces it and one of 50 does not. Seconds are compared, and the matching text is
      // taken over.
      if (hasListStart ? start > listStart : start > 0) validFrom = *item->schedule->validFrom;
    }
    if (item->schedule && item->schedule->validTo && !item->schedule->validTo->empty()) {
      const double end = item->schedule->end.value_or(std::numeric_limits<double>::max());
      // The mirror case, where the earlier end wins: a list end of 500 gives way to an item end of
      // 400, not to 600. If the list has no end, the item's own applies.
      if (hasListEnd ? end < listEnd : end < std::numeric_limits<double>::max()) validTo = *item->schedule->validTo;
    }
    auto data = std::make_shared<MediaFileDataType>(item->id.value_or(""), item->url, shownName, std::nullopt,
                                                    item->type, "", 0, 0, validFrom, validTo, "", "");
    auto file = std::make_shared<MediaFileType>();
    file->id = shownName;
    file->fileData = std::move(data);
    auto e = std::make_shared<ComponentPlaylistElement>();
    e->file = std::move(file);
    e->frequency = 1;
    e->title = shownName;
    // Five seconds when the document gave no duration.
    e->duration = item->duration.value_or(5.0);
    e->source = DynamicMediaSource::app;
    e->local = item->download;
    out.push_back(std::move(e));
  }
  return out;
}

std::shared_ptr<RemotePlaylist> RemotePlaylist::read(const json& document, const TimeZone& zone) {
  if (!document.is_object()) throw RemotePlaylistError("the playlist is not an object");
  // Converts the whole tree in one go, so the readers further down must not be handed the raw
  // document.
  const json d = camelCased(document);
  auto p = std::make_shared<RemotePlaylist>();
  p->hash = memberText(d, "hash", OnWrongType::fails);
  p->title = memberText(d, "title", OnWrongType::fails);
  p->id = memberText(d, "id", OnWrongType::fails);
  if (const json* l = arrayMember(d, "playlists")) p->playlists = readLists(*l, zone);
  if (const json* l = arrayMember(d, "fallbackPlaylists")) p->fallbackPlaylists = readLists(*l, zone);
  p->preDownloadRequests = requestList(d, "preDownloadRequests");
  p->postDownloadRequests = requestList(d, "postDownloadRequests");
  p->mergeFallback = flag(d, "mergeFallback", OnWrongType::ignored).value_or(false);
  return p;
}

std::shared_ptr<RemotePlaylist> RemotePlaylist::parse(std::string_view bytes, const TimeZone& zone) {
  json document;
  // Only the parser's own exceptions are translated here; read() runs outside the block and throws
  // RemotePlaylistError itself.
  try {
    document = json::parse(bytes);
  } catch (const json::exception& e) {
    throw RemotePlaylistError(std::string("the playlist is not JSON: ") + e.what());
  }
  return read(document, zone);
}

nlohmann::ordered_json RemotePlaylist::write() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  put(out, "hash", hash);
  put(out, "title", title);
  put(out, "id", id);
  if (playlists) out["playlists"] = writeLists(*playlists);
  if (fallbackPlaylists) out["fallbackPlaylists"] = writeLists(*fallbackPlaylists);
  out["preDownloadRequests"] = preDownloadRequests;
  out["postDownloadRequests"] = postDownloadRequests;
  out["mergeFallback"] = mergeFallback;
  return out;
}

std::vector<RemoteItemPtr> RemotePlaylist::allItems() const {
  std::vector<RemoteItemPtr> out;
  // Goes through pointers to the two optionals so the lists are not copied. An item that occurs in
  // several lists was read as a separate object each time and appears as often.
  for (const auto* lists : {&playlists, &fallbackPlaylists}) {
    if (!*lists) continue;
    for (const auto& l : **lists)
      if (l->items) out.insert(out.end(), l->items->begin(), l->items->end());
  }
  return out;
}

std::pair<std::vector<ComponentPlaylistElementPtr>, std::vector<ComponentPlaylistElementPtr>>
RemotePlaylist::makeRemotePlaylistElements(TimePoint now, const TimeZone& zone) const {
  // The local weekday counts from 0 for Sunday, the schedules from 1. The zone matters: near
  // midnight the same moment can fall on different weekdays.
  const long long weekday = zone.toLocal(now).weekday + 1;
  std::vector<ComponentPlaylistElementPtr> main, fallback;
  if (playlists)
    for (const auto& l : *playlists) {
      auto e = l->elements(weekday);
      main.insert(main.end(), e.begin(), e.end());
    }
  if (fallbackPlaylists)
    for (const auto& l : *fallbackPlaylists) {
      auto e = l->elements(weekday);
      // When merging, fallback elements follow all the main ones and the second result stays
      // empty.
      auto& into = mergeFallback ? main : fallback;
      into.insert(into.end(), e.begin(), e.end());
    }
  // An empty outcome is logged but is no error; the caller gets two empty lists.
  if (main.empty() && fallback.empty()) DDLogCloud("resulting playlist has no playable items", LogLevel::notice);
  return {std::move(main), std::move(fallback)};
}

}  // namespace oblanto
