#pragma once

// The records of one programme-guide document in the XMLTV shape, and its reading. Every field
// has a default; nothing in a document makes a record fail.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/model/clock.h"

namespace oblanto {

struct EPGDataChannelNameType {
  std::string lang;
  std::string value;
};

struct EPGDataChannelImageType {
  std::string src;
};

struct EPGDataChannelType {
  std::string id;
  std::optional<EPGDataChannelNameType> display_name;
  std::optional<EPGDataChannelImageType> icon;
};

struct EPGDataProgrammeType {
  std::string channel;
  std::string start;
  std::string stop;
  std::optional<TimePoint> startDate;  // from `start`
  std::optional<TimePoint> stopDate;   // from `stop`
  std::string title;
  std::string desc;
  std::optional<EPGDataChannelImageType> icon;
};

struct EPGDataType {
  std::vector<EPGDataChannelType> channel;
  std::vector<EPGDataProgrammeType> programme;
};

// A guide time "yyyyMMddHHmmss Z": fourteen digits, one blank and a signed four-digit offset
// (+0100). The offset fixes the instant; anything else (no offset, other lengths, impossible
// dates) is no time. Independent of the machine's locale and zone.
std::optional<TimePoint> parseEPGTime(std::string_view text);

// Reads a guide document: the `channel` and `programme` children of the document element, in
// document order; each field from the attribute or the child element of its name, texts trimmed.
// Of repeated elements (display names, titles in several languages) the first counts. None when
// the body is no XML document or is an HTML page.
std::optional<EPGDataType> decodeEPGDataType(std::string_view body);

}  // namespace oblanto
