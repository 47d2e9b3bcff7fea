#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/model/clock.h"
#include "base/model/time_zone.h"
#include "content/model/media_type_enum.h"
#include "playback/model/component_playlist_element.h"

namespace oblanto {

// A remote playlist document that cannot be read: a member of the wrong type, or not an object.
class RemotePlaylistError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The validity of a list or an item: seconds since 1970 with their texts in the default format
// ("yyyy-MM-dd'T'HH:mm:ss.SSS", local), the weekdays (1 Sunday ... 7 Saturday) with their names,
// and the daily window as sent (kept, not interpreted).
struct RemoteSchedule {
  std::optional<double> start;
  std::optional<double> end;
  std::optional<std::string> validFrom;
  std::optional<std::string> validTo;
  std::optional<std::string> hash;
  std::optional<std::string> dailyStart;
  std::optional<std::string> dailyEnd;
  std::optional<std::vector<long long>> weekdays;
  std::optional<std::vector<std::string>> weekdayNames;

  // From a JSON object with camel-case keys; texts of dates are read in `zone`.
  static RemoteSchedule read(const nlohmann::json& object, const TimeZone& zone);
  nlohmann::ordered_json write() const;
};

// One media file of a remote playlist. `url` and `ready` change as the app finds or fetches the
// file; the rest is fixed once read.
struct RemoteItem {
  std::optional<std::string> name;
  std::optional<std::string> id;
  std::optional<std::string> hash;
  bool download = true;
  std::optional<std::string> newFileName;  // the base name the file is stored under
  std::optional<std::string> downloadURL;  // a template
  std::string url;                         // where playback finds it
  bool ready = false;
  std::optional<double> duration;
  std::optional<RemoteSchedule> schedule;
  MediaTypeEnum type = MediaTypeEnum::NONE;

  static std::shared_ptr<RemoteItem> read(const nlohmann::json& object, const TimeZone& zone);
  nlohmann::ordered_json write() const;
  // The template values of its download address.
  nlohmann::json templateValues() const;
};

using RemoteItemPtr = std::shared_ptr<RemoteItem>;

struct RemoteItemList {
  std::optional<std::string> hash;
  std::optional<std::string> title;
  std::optional<std::string> id;
  std::optional<std::vector<RemoteItemPtr>> items;
  std::optional<RemoteSchedule> schedule;

  static std::shared_ptr<RemoteItemList> read(const nlohmann::json& object, const TimeZone& zone);
  nlohmann::ordered_json write() const;
  // The playable elements of its ready items on a weekday (1 Sunday ... 7 Saturday).
  std::vector<ComponentPlaylistElementPtr> elements(long long weekday) const;
};

struct RemotePlaylist {
  std::optional<std::string> hash;
  std::optional<std::string> title;
  std::optional<std::string> id;
  std::optional<std::vector<std::shared_ptr<RemoteItemList>>> playlists;
  std::optional<std::vector<std::shared_ptr<RemoteItemList>>> fallbackPlaylists;
  std::vector<std::string> preDownloadRequests{""};
  std::vector<std::string> postDownloadRequests{""};
  bool mergeFallback = false;

  // Reads a document: snake-case keys are turned to camel case first. Throws RemotePlaylistError.
  static std::shared_ptr<RemotePlaylist> read(const nlohmann::json& document, const TimeZone& zone);
  // The same from bytes; not JSON also throws RemotePlaylistError.
  static std::shared_ptr<RemotePlaylist> parse(std::string_view bytes, const TimeZone& zone);
  nlohmann::ordered_json write() const;

  // Every item of the lists, then of the fallback lists: the same objects.
  std::vector<RemoteItemPtr> allItems() const;
  // Today's main and fallback elements (the fallback merged into the main list with
  // mergeFallback).
  std::pair<std::vector<ComponentPlaylistElementPtr>, std::vector<ComponentPlaylistElementPtr>>
  makeRemotePlaylistElements(TimePoint now, const TimeZone& zone) const;
};

// A key with underscores in camel case: each underscore dropped and the letter after it upper
// case; a key without one unchanged.
std::string camelCaseKey(const std::string& key);

// The name of a weekday number, none outside 1 to 7.
std::optional<std::string> weekdayName(long long weekday);

}  // namespace oblanto
